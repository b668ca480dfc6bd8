// File: app/MyInit.h
//
// MyInit: the program's names and paths and the start-up steps that set them: the language of the
// texts, the working folder (MainDir: the user's documents folder joined with AppName) and the four
// documents the program carries (README.html, LEGGIMI.html, license.txt, licenza.txt), copied into
// the working folder where they are missing.
//
// Example:
//   MyInit::InitLanguage();
//   MyInit::InitVars();
//   MyInit::InitEmbeddedFiles();
#pragma once

#include <string>
#include <string_view>

namespace Quillon {

class MyInit {
 public:
  MyInit() = delete;

  // The class name the file association registers, the extension it covers (without the point),
  // the product name of the update address, and the program's version.
  static constexpr std::string_view ProgId = "Tessaro.msgfile";
  static constexpr std::string_view FileExtension = "msg";
  static constexpr std::string_view ProductName = "Quillon";
  static constexpr std::string_view AppVersion = QUILLON_VERSION;

  // AppName: the executable's name without extension (set by InitVars; before it, the same value
  // read on demand). MainDir: the working folder (empty before InitVars).
  static const std::string& AppName();
  static const std::string& MainDir();
  // The documents' places in the working folder (empty before InitVars) and resource names.
  static const std::string& ReadmeFile();
  static const std::string& LeggimiFile();
  static const std::string& LicenseFile();
  static const std::string& LicenzaFile();
  static std::string ReadmeResource();
  static std::string LeggimiResource();
  static std::string LicenseResource();
  static std::string LicenzaResource();

  // IsItalian: the installed user-interface language's two-letter code is exactly "it".
  static bool IsItalian();
  // InitLanguage: the Italian texts when IsItalian().
  static void InitLanguage();
  // InitVars: sets AppName, MainDir and the document paths, and creates MainDir when missing. A
  // failure writes CantCreateMainDir, the path, a line end and the failure's full text, waits for
  // one line of standard input (or its end) and goes on.
  static void InitVars();
  // InitEmbeddedFiles: copies README, LEGGIMI, license and licenza where missing, in that order;
  // whether any copy reported success.
  static bool InitEmbeddedFiles();
  // CopyResourceStreamToFileIfNeeded: true when the file is there, was copied, or the program has no
  // such resource (logged at Error: FileCorrupted + the path); false when the copy failed (logged at
  // Error with the failure's full text). A copy goes to a temporary file renamed into place, so a
  // failed one leaves nothing behind; success is logged at Info ("OK copy " + the path).
  static bool CopyResourceStreamToFileIfNeeded(const std::string& filePath, const std::string& resourceName);

  // Tests only: nothing set.
  static void ResetForTesting();
};

}  // namespace Quillon
