#include "logging/config/XmlLoggingConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/LoggingRule.h"
#include "logging/targets/Target.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/Exception.h"
#include "platform/StreamReader.h"
#include "testing/ConfigParserFixtures.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::InkwellConfigurationException;
using Inkwell::LogLevel;
using Inkwell::Config::XmlLoggingConfiguration;
using testing::ElementsAre;

// A configuration file holding one recording target named `target`, then `body`.
std::string Inkwell(const std::string& target, const std::string& body = {}, const std::string& rootValues = {}) {
  return "<inkwell" + rootValues + "><targets><target name='" + target + "' type='Recording'/></targets>" + body +
         "</inkwell>";
}

class XmlConfiguration : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_.File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::shared_ptr<XmlLoggingConfiguration> LoadFile(const std::string& path) {
    Platform::StreamReader reader(path);
    return std::make_shared<XmlLoggingConfiguration>(reader, path, factory_.get(), items_.get());
  }
  std::shared_ptr<XmlLoggingConfiguration> LoadText(const std::string& xml) {
    return std::make_shared<XmlLoggingConfiguration>(xml, std::nullopt, factory_.get(), items_.get());
  }
  static std::vector<std::string> TargetNames(const XmlLoggingConfiguration& configuration) {
    std::vector<std::string> names;
    for (const auto& target : configuration.ConfiguredNamedTargets()) names.push_back(target->Name());
    return names;
  }
  // The message of the failure, "<none>" when the load succeeds.
  std::string FailureOf(const std::string& path) {
    try {
      LoadFile(path);
      return "<none>";
    } catch (const InkwellConfigurationException& error) {
      return error.Message();
    }
  }

  TestSupport::ScopedLogManagerReset reset_;
  TestSupport::ScratchFolder folder_;
  std::shared_ptr<Inkwell::LogFactory> factory_ = std::make_shared<Inkwell::LogFactory>();
  std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> items_ = TestSupport::ConfigParser::MakeParserItemFactory();
};

TEST_F(XmlConfiguration, IncludedFilesInheritAutoReloadUnlessTheySetTheirOwn) {
  Write("b.config", Inkwell("b"));
  Write("sub/c.config", Inkwell("c", "", " autoReload='false'"));
  const std::string main =
      Write("main.config", Inkwell("a", "<include file='b.config'/><include file='sub/c.config'/>", " autoReload='true'"));
  const auto configuration = LoadFile(main);
  EXPECT_THAT(TargetNames(*configuration), ElementsAre("a", "b", "c"));
  EXPECT_THAT(configuration->AutoReloadFileNames(), ElementsAre(main, folder_.File("b.config")));
  ASSERT_EQ(configuration->FilesRead().size(), 3u);
  EXPECT_EQ(configuration->ToString(), "TargetNames=a, b, c, ConfigItems=0, AutoReload=true, FilePath=" + main);

  const auto plain = LoadText("<configuration><inkwell/><other/>" + Inkwell("t") + "</configuration>");
  EXPECT_THAT(TargetNames(*plain), ElementsAre("t"));
  EXPECT_EQ(plain->ToString(), "TargetNames=t, ConfigItems=0, FilePath=");
}

TEST_F(XmlConfiguration, EachFileIsReadOnce) {
  // a includes itself and b; b includes a again: a cycle, read once each.
  Write("b.config", Inkwell("b", "<include file='a.config'/>"));
  const std::string a = Write("a.config", Inkwell("a", "<include file='a.config'/><include file='b.config'/>"));
  // On Linux a.config and A.config are two files: both are read.
  Write("A.config", Inkwell("upper"));
  const std::string both = Write("both.config", Inkwell("x", "<include file='a.config'/><include file='A.config'/>"));
  EXPECT_THAT(TargetNames(*LoadFile(a)), ElementsAre("a", "b"));
  EXPECT_THAT(TargetNames(*LoadFile(both)), ElementsAre("x", "a", "b", "upper"));
}

TEST_F(XmlConfiguration, WildcardIncludesComeInNameOrder) {
  Write("parts/2.config", Inkwell("two"));
  Write("parts/1.config", Inkwell("one"));
  Write("parts/1.txt", "not xml");
  const std::string main = Write("main.config", Inkwell("main", "<include file='parts/*.config'/><include file='none/*.config' ignoreErrors='true'/><include file='*.nothing'/>"));
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  EXPECT_THAT(TargetNames(*LoadFile(main)), ElementsAre("main", "one", "two"));
  // A folder without matching files includes nothing; a missing folder is the listing's error.
  EXPECT_TRUE(log.Contains("Error when including 'none/*.config'."));
  EXPECT_FALSE(log.Contains("'*.nothing'"));
}

TEST_F(XmlConfiguration, MissingIncludes) {
  const std::string tolerant =
      Write("tolerant.config", Inkwell("t", "<include file='gone.config' ignoreErrors='true'/>"));
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  EXPECT_THAT(TargetNames(*LoadFile(tolerant)), ElementsAre("t"));
  EXPECT_TRUE(log.Contains("Skipping included file '" + folder_.File("gone.config") + "' as it can't be found"));

  const std::string strict = Write("strict.config", Inkwell("s", "<include file='gone.config'/>"));
  EXPECT_EQ(FailureOf(strict), "Failed loading Inkwell configuration. Error when including 'gone.config'.  FilePath: " + strict);
  EXPECT_TRUE(log.Contains("Included file not found: " + folder_.File("gone.config")));

  const std::string broken = Write("broken.config", Inkwell("s", "<include file='bad.config' ignoreErrors='true'/>"));
  Write("bad.config", "<inkwell><targets>");
  EXPECT_THAT(TargetNames(*LoadFile(broken)), ElementsAre("s"));
  EXPECT_EQ(FailureOf(Write("nameless.config", Inkwell("s", "<include/>"))),
            "Failed loading Inkwell configuration. Expected file on include in inkwell  FilePath: " +
                folder_.File("nameless.config"));
}

TEST_F(XmlConfiguration, IncludeChainsNestAtMost64Deep) {
  // chain0 includes chain1 ... chain{n-1} includes nothing: n files deep.
  const auto chain = [&](const std::string& prefix, int files) {
    for (int i = 0; i < files; ++i) {
      const std::string next = i + 1 < files ? "<include file='" + prefix + std::to_string(i + 1) + ".config'/>" : "";
      Write(prefix + std::to_string(i) + ".config", Inkwell(prefix + std::to_string(i), next));
    }
    return folder_.File(prefix + "0.config");
  };
  EXPECT_EQ(LoadFile(chain("ok", 64))->FilesRead().size(), 64u);
  const std::string failure = FailureOf(chain("deep", 65));
  EXPECT_THAT(failure, testing::HasSubstr("Error when including 'deep1.config'."));
}

TEST_F(XmlConfiguration, TextWithoutFileIncludesFromTheCurrentFolder) {
  Write("here.config", Inkwell("here", "", " autoReload='true'"));
  const std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(folder_.Path());
  std::shared_ptr<XmlLoggingConfiguration> configuration;
  EXPECT_NO_THROW(configuration = LoadText(Inkwell("text", "<variable name='name' value='here'/><include file='${name}.config'/>")));
  std::filesystem::current_path(previous);
  ASSERT_TRUE(configuration);
  // The include's own autoReload counts; the text itself has no file to watch or reload.
  EXPECT_THAT(configuration->AutoReloadFileNames(), ElementsAre(folder_.File("here.config")));
  EXPECT_EQ(configuration->ReloadConfiguration(), nullptr);
}

TEST_F(XmlConfiguration, ParseFailuresNameTheFile) {
  const std::string path = Write("bad.config", "<inkwell><targets></inkwell>");
  TestSupport::InternalLogCapture log(LogLevel::Error);
  const std::string failure = FailureOf(path);
  EXPECT_THAT(failure, testing::StartsWith("Failed loading Inkwell configuration. "));
  EXPECT_THAT(failure, testing::EndsWith("  FilePath: " + path));
  EXPECT_TRUE(log.Contains(failure));
  EXPECT_THROW(LoadText(""), Platform::ArgumentNullException);
  EXPECT_THAT(FailureOf(Write("root.config", "<logging/>")), testing::HasSubstr("Expected element name 'inkwell|configuration'"));
}

TEST_F(XmlConfiguration, ReloadReadsTheFileAgainIntoANewConfiguration) {
  const std::string path = Write("main.config", Inkwell("first", "<variable name='kept' value='old'/>"));
  const auto configuration = LoadFile(path);
  Write("main.config", Inkwell("second"));
  const auto reloaded = std::dynamic_pointer_cast<XmlLoggingConfiguration>(configuration->ReloadConfiguration());
  ASSERT_TRUE(reloaded);
  EXPECT_THAT(TargetNames(*reloaded), ElementsAre("second"));
  EXPECT_THAT(TargetNames(*configuration), ElementsAre("first"));
  EXPECT_EQ(reloaded->MainFilePath(), path);

  Write("main.config", "<inkwell>");
  EXPECT_THROW(configuration->ReloadConfiguration(), InkwellConfigurationException);
}

}  // namespace

namespace {

// A whole file: a console target, an asynchronous file target under a default wrapper, a rule with
// a `when` filter, a variable and an include; the dump of the configuration and of its targets.
TEST(XmlConfigurationDump, AWholeFile) {
  TestSupport::ScopedLogManagerReset reset;
  TestSupport::ScratchFolder folder;
  const auto factory = std::make_shared<Inkwell::LogFactory>();
  std::ofstream(folder.File("rules.config"), std::ios::binary)
      << "<inkwell><rules><logger name='*' minlevel='Info' writeTo='console,file'><filters defaultAction='Log'>"
         "<when condition=\"contains('${message}','secret')\" action='Ignore'/></filters></logger></rules></inkwell>";
  const std::string path = folder.File("Inkwell.config");
  std::ofstream(path, std::ios::binary)
      << "<inkwell autoReload='true'><variable name='logFolder' value='" + folder.Path() + "/logs'/>"
         "<targets><target name='console' type='Console' layout='${level}|${message}'/></targets>"
         "<targets async='true'><default-wrapper type='BufferingWrapper' bufferSize='10'/>"
         "<target name='file' type='File' fileName='${logFolder}/quillon.log'/></targets>"
         "<include file='rules.config'/></inkwell>";
  Platform::StreamReader reader(path);
  XmlLoggingConfiguration configuration(reader, path, factory.get());
  std::string dump = configuration.ToString();
  for (auto target : configuration.ConfiguredNamedTargets()) {
    dump += "\n" + target->ToString();
    while (auto wrapper = std::dynamic_pointer_cast<Inkwell::Targets::Wrappers::WrapperTargetBase>(target)) {
      target = wrapper->WrappedTarget();
      dump += " -> " + target->ToString();
    }
  }
  const auto rules = configuration.LoggingRules();
  ASSERT_EQ(rules.size(), 1u);
  dump += "\n" + rules[0]->ToString() + " filters: " + std::to_string(rules[0]->GetFiltersThreadSafe()->size());
  EXPECT_EQ(dump, "TargetNames=console, file, ConfigItems=0, AutoReload=true, FilePath=" + path +
                      "\nConsoleTarget(Name=console)"
                      "\nBufferingWrapper_AsyncWrapper(Name=file) -> AsyncWrapper_FileTarget(Name=file_wrapped) -> "
                      "FileTarget(Name=file_wrapped)"
                      "\nlogNamePattern: (:All) levels: [ Info Warn Error Fatal ] writeTo: [ console file ] filters: 1");
}

}  // namespace
