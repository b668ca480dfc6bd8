// The shell's texts in both languages (STRINGHE), HeadAndTail (StringExt) and the console module
// (MyConsole): what reaches the console, what reaches the log, and what the silent flag hides.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/MyConsole.h"
#include "app/MyInit.h"
#include "app/MyLog.h"
#include "app/MyOptions.h"
#include "app/STRINGHE.h"
#include "app/StringExt.h"
#include "logging/LogManager.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "testing/AppTestScope.h"

namespace {

using Quillon::MyConsole;
using Quillon::STRINGHE;
using Quillon::StringExt;
using QuillonTest::AppTestScope;

// Cuts the text at each occurrence of the separator, so "a\r\nb" gives "a" and "b". A text ending
// in the separator gets a trailing empty part and an empty text gives one empty part, so the line
// counts below depend on how a text ends.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The search resumes past the whole separator, so a two-character "\r\n" is never split in the
  // middle.
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  // The piece after the last separator is always added, so n separators give n + 1 parts.
  parts.push_back(text.substr(start));
  return parts;
}

// One shell text with its expected English and Italian wording, for the table-driven language
// test.
struct TextCase {
  const char* name;
  // A function rather than a string, so each call reads the text for the language in force at that
  // moment.
  const std::string& (*text)();
  const char* english;
  const char* italian;
};

// The expected wording of each checked text; some entries read the same in both languages.
const TextCase kTexts[] = {
    {"CurrentLanguage", STRINGHE::CurrentLanguage, "Current language: ", "Linguaggio corrente: "},
    {"ErrorPrefix", STRINGHE::ErrorPrefix, "! Error ", "! Errore "},
    {"CantCreateMainDir", STRINGHE::CantCreateMainDir, "Unable to start program, unable to create the main dir: ",
     "Impossibile avviare il programma perché è impossibile creare la directory principale: "},
    {"NoArgs", STRINGHE::NoArgs, "No arguments or file to process. Use --help or -h to get help",
     "Nessun argomento o file da esaminare. Scrivere--help or -h per avere aiuto."},
    {"ProcessedFiles", STRINGHE::ProcessedFiles, "Processed files are n. ", "I files elaborati sono n. "},
    {"ExtractedFiles", STRINGHE::ExtractedFiles, "Extracted files are n. ", "I file estratti sono n. "},
    {"WritingSettings", STRINGHE::WritingSettings, "writing app settings", "scrivendo le opzioni dell'applicazione"},
    {"AutoSilent", STRINGHE::AutoSilent, "Auto silent => ", "Modalità silenziosa => "},
    {"FileNotExists", STRINGHE::FileNotExists, "The file not exists: ", "Il file non esiste: "},
    {"FileCorrupted", STRINGHE::FileCorrupted, "The file is corrupted, not accessible or of wrong format: ",
     "Il file è corrotto, non accessibile o di formato errato: "},
    {"UpdateFound", STRINGHE::UpdateFound, "Found on the site an update to version ",
     "Trovato sul sito un aggiornamento alla versione"},
    {"UpToDate", STRINGHE::UpToDate, "The app is yet updated at version ", "Il programma è già aggiornato alla versione"},
    {"UpdateError", STRINGHE::UpdateError, "updating from site ", "nell'update dal sito "},
    {"LinkOnlyWindows", STRINGHE::LinkOnlyWindows, "Desktop shortcuts are only supported on Windows",
     "Desktop shortcuts are only supported on Windows"},
    {"LinkCreated", STRINGHE::LinkCreated, "Desktop shortcuts created", "Desktop shortcuts created"},
    {"LinkExists", STRINGHE::LinkExists, "Desktop shortcut yet exists", "Desktop shortcut yet exists"},
    {"AssocOk", STRINGHE::AssocOk, "Successfully associated files with this application.",
     "File associati con successo a questa applicazione."},
    {"AssocError", STRINGHE::AssocError, "Error associating files: ", "Errore nell'associazione dei file: "},
    {"AssocOnlyWindows", STRINGHE::AssocOnlyWindows, "File association is only available on Windows.",
     "L'associazione dei file è disponibile solo su Windows."},
};

TEST(STRINGHE, EveryTextInEnglishThenInItalianAfterSetLangIta) {
  AppTestScope scope;
  // The fresh scope sets LANG to "en_US.UTF-8", so every text starts out English.
  for (const TextCase& text : kTexts) EXPECT_EQ(text.text(), text.english) << text.name;
  // Called twice so the check also covers switching to Italian when Italian is already in force.
  STRINGHE::SetLangIta();
  STRINGHE::SetLangIta();
  for (const TextCase& text : kTexts) EXPECT_EQ(text.text(), text.italian) << text.name;
}

TEST(STRINGHE, BannerIsTwoLinesOfAtMost86CharactersInBothLanguages) {
  AppTestScope scope;
  // The same checks run once in English and then, after the switch, in Italian; the switch stays
  // in force for the rest of the test.
  for (bool italian : {false, true}) {
    if (italian) STRINGHE::SetLangIta();
    const std::vector<std::string> lines = Split(STRINGHE::Banner(), "\r\n");
    ASSERT_EQ(lines.size(), 2u) << STRINGHE::Banner();
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("*** ", 0), 0u) << line;
      // Width is counted in UTF-16 units, so an accented letter counts as one unit and an emoji as
      // two.
      EXPECT_LE(Platform::Utf16Length(line), 86u) << line;
    }
  }
  // Checked after the loop, so it is the Italian banner that must name the license.
  EXPECT_NE(STRINGHE::Banner().find("MIT"), std::string::npos);
}

TEST(STRINGHE, HelpTextHasTwentyLinesWithTheBarInColumnTen) {
  AppTestScope scope;
  for (bool italian : {false, true}) {
    if (italian) STRINGHE::SetLangIta();
    const std::string help = STRINGHE::HelpText();
    // The help must not end with "\r\n", or Split would add a 21st, empty line.
    EXPECT_NE(help.substr(help.size() - 2), "\r\n");
    const std::vector<std::string> lines = Split(help, "\r\n");
    ASSERT_EQ(lines.size(), 20u) << help;
    // Rows are given 1-based and indexed 0-based. The bar sits at index 9 because each short
    // switch is padded to nine characters, as in "-h" followed by seven blanks; the --license and
    // --log rows have no short form and no bar.
    for (int line : {6, 8, 10, 13, 14, 17, 18}) EXPECT_EQ(lines[line - 1].find('|'), 9u) << lines[line - 1];
    // These blank rows separate the switch groups.
    for (int line : {4, 11, 15, 19}) EXPECT_EQ(lines[line - 1], "");
    EXPECT_EQ(lines[1].rfind("Quillon [", 0), 0u) << lines[1];
  }
  // The Italian help, exactly as the user sees it.
  EXPECT_EQ(STRINGHE::HelpText(),
            "*** Sintassi:\r\n"
            "Quillon [OPZIONI] <un file .MSG> <un secondo file .MSG> ...\r\n"
            "I <file> possono includere i jolly * o ? e percorsi relativi.\r\n"
            "\r\n"
            "*** Opzioni GENERALI:\r\n"
            "-h       |--help\tMostra questo aiuto.\r\n"
            "--license\t\tApre il file LICENSE.txt.\r\n"
            "-r       |--readme\tApre il file README.html.\r\n"
            "--log\t\t\tApre il file di log (cartella Documenti utente).\r\n"
            "-oo      |--openopt\tApre il file di configurazione delle opzioni.\r\n"
            "\r\n"
            "*** Opzioni MONOUSO (usate una sola volta):\r\n"
            "-a       |--associate\tAssocia i file .MSG a questa applicazione (WIN).\r\n"
            "-dl      |--desklink\tCrea un collegamento sul desktop (WIN).\r\n"
            "\r\n"
            "*** Opzioni PERMANENTI (una volta impostate restano salvate):\r\n"
            "-s       |--silent\tNon stampa alcun output.\r\n"
            "-v       |--verbose\tStampa un output completo.\r\n"
            "\r\n"
            "*** OPZIONI CORRENTI:");
  // Returns the texts to English, as the checks that follow show.
  STRINGHE::ResetForTesting();
  const std::vector<std::string> english = Split(STRINGHE::HelpText(), "\r\n");
  EXPECT_EQ(english[0], "*** Syntax:");
  EXPECT_EQ(english[1], "Quillon [SWITCHES] <an .MSG file> <a second .MSG file> ...");
  EXPECT_EQ(english[8], "--log\t\t\tOpen the log file (user documents folder).");
  EXPECT_EQ(english[16], "-s       |--silent\tDo not write any output.");
  EXPECT_EQ(english[19], "*** CURRENT OPTIONS are:");
}

// A text of at most n UTF-16 units is kept as it is; a longer one becomes its first n/2 units,
// "...", and its last n/2 units.
TEST(StringExt, HeadAndTailKeepsShortTextsAndCutsLongOnesAroundThreeDots) {
  const std::string smile = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
  struct Case {
    std::string text;
    std::size_t n;
    std::string expected;
  };
  // The second case is exactly n long and is kept. The third is 1020 + 1 + 1020 = 2041 long and
  // loses its middle "b". The fourth, 3000 long, keeps 1020 units from each end.
  const Case cases[] = {
      {"", 2040, ""},
      {std::string(2040, 'a'), 2040, std::string(2040, 'a')},
      {std::string(1020, 'a') + "b" + std::string(1020, 'c'), 2040, std::string(1020, 'a') + "..." + std::string(1020, 'c')},
      {std::string(1500, 'a') + std::string(1500, 'c'), 2040, std::string(1020, 'a') + "..." + std::string(1020, 'c')},
      {std::string(26, 'h') + std::string(8, 'm') + std::string(26, 't'), 52, std::string(26, 'h') + "..." + std::string(26, 't')},
      // A cut that would split a surrogate pair leaves the pair out, on either side.
      {"abc" + smile + "-middle-" + smile + "xyz", 8, "abc...xyz"},
      {"abcd" + smile + "-middle-" + smile + "wxyz", 12, "abcd" + smile + "..." + smile + "wxyz"},
  };
  // The failure message shows the input's byte length, since the inputs are too long to print.
  for (const Case& c : cases) EXPECT_EQ(StringExt::HeadAndTail(c.text, c.n), c.expected) << c.text.size();
  // Sixty units against a limit of 52 give 26 + 3 + 26 = 55, so the three dots can push the result
  // past n.
  EXPECT_EQ(Platform::Utf16Length(StringExt::HeadAndTail(std::string(60, 'x'), 52)), 55u);
  // An absent text stays absent.
  EXPECT_EQ(StringExt::HeadAndTail(std::optional<std::string>(), 52), std::nullopt);
}

// WriteLine goes to standard output, and WriteError goes to standard error with the "! Error "
// prefix. The silent option hides both from the console but not from the log.
TEST(MyConsole, WritesToTheConsoleUnlessSilentAndLogsEveryLineWhole) {
  AppTestScope scope;
  const std::string longError = std::string(1500, 'a') + std::string(1500, 'z');
  MyConsole::WriteLine("a line");
  // A 3000-character error: the console gets 1020 + "..." + 1020 characters, while the log keeps
  // all 3000.
  MyConsole::WriteError(longError);
  // From here on only the log receives the lines.
  Quillon::MyOptions::SetSilent(true);
  MyConsole::WriteLine("a silent line");
  MyConsole::WriteError("a silent error");
  EXPECT_EQ(scope.console.Out(), "a line\n");
  EXPECT_EQ(scope.console.Error(), "! Error " + std::string(1020, 'a') + "..." + std::string(1020, 'z') + "\n");
  EXPECT_EQ(scope.Log(), (std::vector<std::string>{"INFO|a line", "ERROR|" + longError, "INFO|a silent line",
                                                    "ERROR|a silent error"}));
}

// A console that cannot take a line (a full device) and a log call that throws: neither ends the
// program, and each still gets what it can.
class FullConsole final : public Platform::ConsoleWriter {
 public:
  // Every write fails the way a full device does.
  void Write(std::string_view) override { throw Platform::IOException("No space left on device"); }
  bool IsRedirected() const override { return true; }
};

TEST(MyConsole, ALineTheConsoleCannotTakeIsLostAndAThrowingLogIsIgnored) {
  AppTestScope scope;
  // Both console streams are swapped for failing ones, and the previous writers are kept so the
  // scope's capture can be put back.
  auto previousOut = Platform::Console::SetOut(std::make_shared<FullConsole>());
  auto previousError = Platform::Console::SetError(std::make_shared<FullConsole>());
  EXPECT_NO_THROW(MyConsole::WriteLine("lost line"));
  EXPECT_NO_THROW(MyConsole::WriteError("lost error"));
  // Restored before the next checks, which read the captured console.
  Platform::Console::SetOut(previousOut);
  Platform::Console::SetError(previousError);
  // The log received both lines even though the console took neither.
  EXPECT_EQ(scope.Log(), (std::vector<std::string>{"INFO|lost line", "ERROR|lost error"}));

  // A configuration asking for exceptions makes a failing target throw out of the logging call.
  Inkwell::LogManager::SetThrowExceptions(true);
  scope.probe->SetFailWrite(true);
  // With exceptions enabled and the target failing, a direct logging call throws; the console
  // calls below must still return and still print.
  ASSERT_ANY_THROW(Quillon::MyLog::AppLogger().Info("refused"));
  EXPECT_NO_THROW(MyConsole::WriteLine("shown"));
  EXPECT_NO_THROW(MyConsole::WriteError("shown too"));
  EXPECT_EQ(scope.console.Out(), "shown\n");
  EXPECT_EQ(scope.console.Error(), "! Error shown too\n");
}

TEST(MyConsole, ShowTitleAndShowHelpInItalian) {
  // Italian is chosen through LANG before any module starts.
  AppTestScope scope([](TestSupport::FakeEnvironment& env) { env.SetVariable("LANG", "it_IT.UTF-8"); });
  // The settings file exists before InitVars runs, so the silent option comes from the file.
  scope.WriteSettings("{\r\n  \"Silent\": 1\r\n}\r\n");
  Quillon::MyInit::InitVars();
  MyConsole::ShowHelp();
  // The settings are read again: the silent file hides the help from the console, not from the log.
  EXPECT_EQ(scope.console.Out(), "");
  // ShowHelp logs six events; entries 1 and 3 are not checked here.
  ASSERT_EQ(scope.Log().size(), 6u);
  EXPECT_EQ(scope.Log()[0], "INFO|" + STRINGHE::Banner());
  EXPECT_EQ(scope.Log()[2], "INFO|" + STRINGHE::HelpText());
  // "IT" follows from the Italian LANG.
  EXPECT_EQ(scope.Log()[4], "INFO|Linguaggio corrente: IT");
  EXPECT_EQ(scope.Log()[5], "INFO|Modalità silenziosa => ON");

  // Clearing silent lets ShowTitle reach the console.
  Quillon::MyOptions::SetSilent(false);
  MyConsole::ShowTitle();
  // The title is framed by rows of 86 stars, the banner's maximum width checked above.
  const std::string stars(86, '*');
  // QUILLON_VERSION must be a string literal, because it is joined to the text beside it at
  // compile time.
  EXPECT_EQ(scope.console.Out(), stars + "\n*** Quillon - " QUILLON_VERSION "\n" + STRINGHE::Banner() + "\n" + stars + "\n");
}

}  // namespace
