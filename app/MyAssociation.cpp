/*
 * Registers the program as the current user's opener for one file extension by writing keys under
 * Software\Classes in the registry, then notifies the shell. Each key is held by an OpenKey, which
 * closes it when its scope ends, also while an exception unwinds, so the nested scopes decide how
 * long each key stays open. Keys are written class first, then Applications, then the extension; a
 * failure stops at that step, keeps the keys already written and becomes one error line, while
 * bad_alloc is passed on to the caller.
 */
#include "app/MyAssociation.h"

#include <memory>
#include <new>

#include "app/MyConsole.h"
#include "app/STRINGHE.h"
#include "platform/CultureInfo.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace Quillon {

namespace {

using Platform::RegistryKey;

// Closes the key when the step that opened it ends (also on a failure).
class OpenKey {
 public:
  explicit OpenKey(std::shared_ptr<RegistryKey> key) : key_(std::move(key)) {}
  ~OpenKey() { key_->Close(); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  RegistryKey* operator->() const { return key_.get(); }

 private:
  std::shared_ptr<RegistryKey> key_;
};

// Opens or creates path under parent, sets its default (empty-named) value and closes the key
// before returning.
void SetDefault(const std::shared_ptr<RegistryKey>& parent, const std::string& path, const std::string& value) {
  OpenKey key(parent->CreateSubKey(path));
  key->SetValue("", value);
}

}  // namespace

void MyAssociation::AssociateToFiles(const std::string& exeName, const std::string& exePath,
                                     const std::string& progId, const std::string& extension) {
  if (Platform::Environment::OsFamily() != Platform::OperatingSystemFamily::WindowsNT) {
    MyConsole::WriteError(STRINGHE::AssocOnlyWindows());
    return;
  }
  try {
    const std::string icon = "\"" + exePath + "\",0";
    const std::string command = "\"" + exePath + "\" \"%1\"";
    const std::shared_ptr<RegistryKey> user = Platform::Registry::CurrentUser();
    {
      OpenKey classKey(user->CreateSubKey("Software\\Classes\\" + progId));
      // With extension "msg" and exeName "Quillon.exe" this gives "MSG File (opened by
      // Quillon.exe)".
      classKey->SetValue("", Platform::CultureInfo::CurrentCulture().ToUpper(extension) + " File (opened by " + exeName + ")");
      {
        OpenKey iconKey(classKey->CreateSubKey("DefaultIcon"));
        iconKey->SetValue("", icon);
      }
      OpenKey commandKey(classKey->CreateSubKey("shell\\open\\command"));
      commandKey->SetValue("", command);
    }
    const std::string application = "Software\\Classes\\Applications\\" + exeName;
    // The command key comes before DefaultIcon, so a failure at DefaultIcon leaves the command key
    // written.
    SetDefault(user, application + "\\shell\\open\\command", command);
    SetDefault(user, application + "\\DefaultIcon", icon);
    {
      OpenKey extensionKey(user->CreateSubKey("Software\\Classes\\." + Platform::CultureInfo::CurrentCulture().ToLower(extension)));
      {
        OpenKey progids(extensionKey->CreateSubKey("OpenWithProgids"));
        try {
          // Empty data of kind None is tried first; any failure other than bad_alloc retries the
          // value as an empty string.
          progids->SetValue(progId, Platform::Bytes{}, Platform::RegistryValueKind::None);
        } catch (const std::bad_alloc&) {
          throw;
        } catch (...) {
          progids->SetValue(progId, std::string());
        }
      }
      {
        OpenKey list(extensionKey->CreateSubKey("OpenWithList"));
        list->SetValue(exeName, std::string());
      }
      const std::optional<Platform::RegistryValue> current = extensionKey->GetValue("");
      const std::string* text = current ? std::get_if<std::string>(&*current) : nullptr;
      // Another program's class stays the extension's default; ours is set only when the value is
      // absent, not text (a DWord, say) or blank.
      if (!text || Platform::IsNullOrWhiteSpace(*text)) extensionKey->SetValue("", progId);
    }
    // Reached only when every key was written, so a failure skips both the notification and
    // AssocOk.
    RefreshShell();
    MyConsole::WriteLine(STRINGHE::AssocOk());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    MyConsole::WriteError(STRINGHE::AssocError() + Platform::ExceptionMessage(std::current_exception()));
  }
}

void MyAssociation::RefreshShell() {
  try {
    Platform::Shell::ChangeNotify(Platform::Shell::AssociationChanged, 0);
  } catch (...) {
    // The association stands either way; the shell reads it on its next start.
  }
}

}  // namespace Quillon
