/*
 * Keeps every shell text as an English and Italian pair and hands out the one that matches a
 * single process-wide flag. The flag is one bool behind Italian(), so SetLangIta, IsItalian,
 * ResetForTesting and every accessor share it, and each accessor reads it on every call rather
 * than once at start-up. The fixed texts are namespace-scope Text constants built during static
 * initialization, and the accessors return references into them that stay valid for the program's
 * life. HelpText alone builds a new string on each call, because it embeds MyInit::AppName() and
 * picks a whole line list by language.
 */
#include "app/STRINGHE.h"

#include <string_view>

#include "app/MyInit.h"

namespace Quillon {

namespace {

// A function-local static starts out false, so English is the default until SetLangIta runs, and
// the flag is ready even when it is read during another object's static initialization.
bool& Italian() {
  static bool italian = false;
  return italian;
}

// One text in both languages (the same for the three that have no Italian value).
struct Text {
  std::string english;
  std::string italian;
  // Chooses at each call and returns a reference to that member, so a reference taken before
  // SetLangIta keeps pointing at the English text.
  const std::string& Current() const { return Italian() ? italian : english; }
};

// A help line of a switch with a short form: the short form padded so that the bar stands in
// column 10.
std::string Switch(std::string_view shortForm, std::string_view rest) {
  // resize pads with blanks, or cuts, to 9 characters, so the bar is always the tenth character:
  // "-oo" becomes "-oo", six blanks, then "|--openopt...". A short form longer than 9 characters
  // would lose its tail.
  std::string line(shortForm);
  line.resize(9, ' ');
  return line + "|" + std::string(rest);
}

// Puts CR LF only between lines. An empty list gives an empty text and one line comes back
// unchanged. An empty entry gives a blank line, so {"a", "", "b"} becomes "a\r\n\r\nb".
std::string Join(std::initializer_list<std::string> lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) text += "\r\n";
    text += line;
    first = false;
  }
  return text;
}

// Built during static initialization. Join depends only on its arguments, so the order in which
// these constants are built does not matter.
const Text kBanner{
    Join({"*** Quillon is copyright (c) the Quillon developers, released under the MIT licence.",
          "*** Free to use, copy, change and share under its terms, with no warranty of any kind."}),
    Join({"*** Quillon è copyright (c) degli sviluppatori di Quillon, rilasciato con licenza MIT.",
          "*** Libero da usare, copiare, modificare e diffondere, senza alcuna garanzia."})};
const Text kCurrentLanguage{"Current language: ", "Linguaggio corrente: "};
const Text kErrorPrefix{"! Error ", "! Errore "};
const Text kCantCreateMainDir{"Unable to start program, unable to create the main dir: ",
                              "Impossibile avviare il programma perché è impossibile creare la directory principale: "};
const Text kNoArgs{"No arguments or file to process. Use --help or -h to get help",
                   "Nessun argomento o file da esaminare. Scrivere--help or -h per avere aiuto."};
const Text kProcessedFiles{"Processed files are n. ", "I files elaborati sono n. "};
const Text kExtractedFiles{"Extracted files are n. ", "I file estratti sono n. "};
const Text kWritingSettings{"writing app settings", "scrivendo le opzioni dell'applicazione"};
const Text kAutoSilent{"Auto silent => ", "Modalità silenziosa => "};
const Text kFileNotExists{"The file not exists: ", "Il file non esiste: "};
const Text kFileCorrupted{"The file is corrupted, not accessible or of wrong format: ",
                          "Il file è corrotto, non accessibile o di formato errato: "};
const Text kUpdateFound{"Found on the site an update to version ", "Trovato sul sito un aggiornamento alla versione"};
const Text kUpToDate{"The app is yet updated at version ", "Il programma è già aggiornato alla versione"};
const Text kUpdateError{"updating from site ", "nell'update dal sito "};
const Text kLinkOnlyWindows{"Desktop shortcuts are only supported on Windows",
                            "Desktop shortcuts are only supported on Windows"};
const Text kLinkCreated{"Desktop shortcuts created", "Desktop shortcuts created"};
const Text kLinkExists{"Desktop shortcut yet exists", "Desktop shortcut yet exists"};
const Text kAssocOk{"Successfully associated files with this application.",
                    "File associati con successo a questa applicazione."};
const Text kAssocError{"Error associating files: ", "Errore nell'associazione dei file: "};
const Text kAssocOnlyWindows{"File association is only available on Windows.",
                             "L'associazione dei file è disponibile solo su Windows."};

}  // namespace

// Only ever sets the flag to true. ResetForTesting is the only way back to English.
void STRINGHE::SetLangIta() { Italian() = true; }
bool STRINGHE::IsItalian() { return Italian(); }
void STRINGHE::ResetForTesting() { Italian() = false; }

// Returns by value, unlike the other accessors, because the second line is built from
// MyInit::AppName() on each call. Lines without a short form (--license, --log) skip Switch and
// align with tabs alone, so their columns depend on the output's tab stops.
std::string STRINGHE::HelpText() {
  const std::string& appName = MyInit::AppName();
  if (!Italian()) {
    return Join({"*** Syntax:",
                 appName + " [SWITCHES] <an .MSG file> <a second .MSG file> ...",
                 "<files> can include wildcards like * or ? and relative paths.",
                 "",
                 "*** GENERAL PURPOSE switches:",
                 Switch("-h", "--help\tShow this help."),
                 "--license\t\tOpen LICENSE.txt.",
                 Switch("-r", "--readme\tOpen README.html."),
                 "--log\t\t\tOpen the log file (user documents folder).",
                 Switch("-oo", "--openopt\tOpen the options configuration file."),
                 "",
                 "*** ONE-TIME OPTIONS (used only once):",
                 Switch("-a", "--associate\tAssociate .MSG files with this app (WIN)."),
                 Switch("-dl", "--desklink\tCreate a desktop shortcut (WIN)."),
                 "",
                 "*** PERMANENT OPTIONS (saved after you set them):",
                 Switch("-s", "--silent\tDo not write any output."),
                 Switch("-v", "--verbose\tWrite complete output."),
                 "",
                 "*** CURRENT OPTIONS are:"});
  }
  // Has the same 20 lines in the same order as the English list, so the two results differ only in
  // language.
  return Join({"*** Sintassi:",
               appName + " [OPZIONI] <un file .MSG> <un secondo file .MSG> ...",
               "I <file> possono includere i jolly * o ? e percorsi relativi.",
               "",
               "*** Opzioni GENERALI:",
               Switch("-h", "--help\tMostra questo aiuto."),
               "--license\t\tApre il file LICENSE.txt.",
               Switch("-r", "--readme\tApre il file README.html."),
               "--log\t\t\tApre il file di log (cartella Documenti utente).",
               Switch("-oo", "--openopt\tApre il file di configurazione delle opzioni."),
               "",
               "*** Opzioni MONOUSO (usate una sola volta):",
               Switch("-a", "--associate\tAssocia i file .MSG a questa applicazione (WIN)."),
               Switch("-dl", "--desklink\tCrea un collegamento sul desktop (WIN)."),
               "",
               "*** Opzioni PERMANENTI (una volta impostate restano salvate):",
               Switch("-s", "--silent\tNon stampa alcun output."),
               Switch("-v", "--verbose\tStampa un output completo."),
               "",
               "*** OPZIONI CORRENTI:"});
}

// For LinkOnlyWindows, LinkCreated and LinkExists both members are equal, so the flag makes no
// difference to what they return.
const std::string& STRINGHE::Banner() { return kBanner.Current(); }
const std::string& STRINGHE::CurrentLanguage() { return kCurrentLanguage.Current(); }
const std::string& STRINGHE::ErrorPrefix() { return kErrorPrefix.Current(); }
const std::string& STRINGHE::CantCreateMainDir() { return kCantCreateMainDir.Current(); }
const std::string& STRINGHE::NoArgs() { return kNoArgs.Current(); }
const std::string& STRINGHE::ProcessedFiles() { return kProcessedFiles.Current(); }
const std::string& STRINGHE::ExtractedFiles() { return kExtractedFiles.Current(); }
const std::string& STRINGHE::WritingSettings() { return kWritingSettings.Current(); }
const std::string& STRINGHE::AutoSilent() { return kAutoSilent.Current(); }
const std::string& STRINGHE::FileNotExists() { return kFileNotExists.Current(); }
const std::string& STRINGHE::FileCorrupted() { return kFileCorrupted.Current(); }
const std::string& STRINGHE::UpdateFound() { return kUpdateFound.Current(); }
const std::string& STRINGHE::UpToDate() { return kUpToDate.Current(); }
const std::string& STRINGHE::UpdateError() { return kUpdateError.Current(); }
const std::string& STRINGHE::LinkOnlyWindows() { return kLinkOnlyWindows.Current(); }
const std::string& STRINGHE::LinkCreated() { return kLinkCreated.Current(); }
const std::string& STRINGHE::LinkExists() { return kLinkExists.Current(); }
const std::string& STRINGHE::AssocOk() { return kAssocOk.Current(); }
const std::string& STRINGHE::AssocError() { return kAssocError.Current(); }
const std::string& STRINGHE::AssocOnlyWindows() { return kAssocOnlyWindows.Current(); }

}  // namespace Quillon
