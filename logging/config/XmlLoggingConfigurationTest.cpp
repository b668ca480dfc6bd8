#include "logging/config/XmlLoggingConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/LoggingConfigurationFileLoader.h"
#include "logging/config/LoggingRule.h"
#include "logging/config/XmlParser.h"
#include "logging/config/XmlParserConfigurationElement.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/Target.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"
#include "platform/Exception.h"
#include "platform/StreamReader.h"
#include "testing/ConfigParserFixtures.h"
#include "testing/FakeAppEnvironment.h"
#include "testing/FailingFileSystem.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::InkwellConfigurationException;
using Inkwell::LogLevel;
using Inkwell::Config::XmlLoggingConfiguration;
using testing::ElementsAre;

// Resident memory of this process, in bytes.
long ResidentBytes() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Runs `body` in a child process that must end within `seconds` and grow its resident memory by
// less than `megabytes`; past either it is ended and the test fails, instead of hanging or
// exhausting the machine (a watcher thread in the child: works alike in the release and the
// sanitizer builds). `body` returns whether its checks held and says on stderr why not.
void ExpectWithinBounds(unsigned seconds, long megabytes, const std::function<bool()>& body) {
  EXPECT_EXIT(
      {
        ::alarm(seconds);
        const long limit = ResidentBytes() + megabytes * 1024 * 1024;
        std::thread([limit, megabytes] {
          while (ResidentBytes() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          std::fprintf(stderr, "resident memory grew by more than %ld MB\n", megabytes);
          std::_Exit(3);
        }).detach();
        std::_Exit(body() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Whether `actual` is `expected`; says so on stderr when not (for checks in a child process).
bool Same(const std::string& what, const std::string& actual, const std::string& expected) {
  if (actual == expected) return true;
  std::fprintf(stderr, "%s: '%s', expected '%s'\n", what.c_str(), actual.c_str(), expected.c_str());
  return false;
}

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

// A file that does not parse under a tolerant include is recorded (to be watched) but not taken as
// read: a later include tries it again, and fails the load when it is strict. One that failed once
// its content was taken in (its targets and rules are in) is not read again, also when it includes
// itself.
TEST_F(XmlConfiguration, AnIncludedFileThatFailedIsTriedAgainByALaterInclude) {
  const std::string a = Write("local/a.config", "<inkwell><targets>");
  Write("local/b.config", Inkwell("b"));
  const std::string wildcard = "<include file='local/*.config' ignoreErrors='true'/>";
  TestSupport::InternalLogCapture log(LogLevel::Error);
  const std::string again = "<include file='local/a.config' ignoreErrors='true'/>";
  const std::string main = Write("tolerant.config", Inkwell("t", wildcard + again, " autoReload='true'"));
  const auto tolerant = LoadFile(main);
  EXPECT_THAT(TargetNames(*tolerant), ElementsAre("t", "b"));
  EXPECT_THAT(tolerant->AutoReloadFileNames(), ElementsAre(main, a, folder_.File("local/b.config")));
  EXPECT_TRUE(log.Contains("Error when including 'local/*.config'."));
  EXPECT_TRUE(log.Contains("Error when including 'local/a.config'."));

  EXPECT_EQ(FailureOf(Write("strict.config", Inkwell("s", wildcard + "<include file='local/a.config'/>"))),
            "Failed loading Inkwell configuration. Error when including 'local/a.config'.  FilePath: " +
                folder_.File("strict.config"));

  Write("self.config", Inkwell("self", "<include file='self.config'/><include file='gone.config'/>"));
  const std::string twice = "<include file='self.config' ignoreErrors='true'/>";
  log.Clear();
  EXPECT_THAT(TargetNames(*LoadFile(Write("twice.config", Inkwell("t", twice + twice)))), ElementsAre("t", "self"));
  EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
  EXPECT_TRUE(log.Contains("Included file not found: " + folder_.File("gone.config")));
}

// An include that names a FIFO without a writer, or a pipe whose writer stays open (as /dev/stdin
// can be), is refused like a missing file instead of blocking the load for ever; so is a main file
// that is no regular file.
TEST_F(XmlConfiguration, IncludesOfPipesAreRefusedWithoutBlocking) {
  const std::string fifo = folder_.File("fifo.config");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ExpectWithinBounds(20, 256, [&] {
    int ends[2];
    if (::pipe(ends) != 0) return false;  // the write end stays open
    bool held = true;
    for (const std::string& pipe : {fifo, "/proc/self/fd/" + std::to_string(ends[0])}) {
      const std::string tolerant = Inkwell("t", "<include file='" + pipe + "' ignoreErrors='true'/>");
      held &= Same("tolerant", TargetNames(*LoadText(tolerant)).at(0), "t");
      try {
        LoadText(Inkwell("s", "<include file='" + pipe + "'/>"));
        held &= Same("strict", "<none>", "a failure");
      } catch (const InkwellConfigurationException& error) {
        held &= Same("strict", error.Message(), "Failed loading Inkwell configuration. Error when including '" + pipe + "'. ");
      }
    }
    try {
      XmlLoggingConfiguration(factory_.get(), items_.get()).LoadFromXmlFile(fifo);
      held &= Same("main file", "<none>", "a failure");
    } catch (const Platform::FileNotFoundException& error) {
      held &= Same("main file", error.Message(), "Could not find file '" + fifo + "'.");
    }
    return held;
  });
}

// Variables that double each other (v1 = ${v0}${v0}, v2 = ${v1}${v1}, ...) stop at the expansion
// limit with a configuration error naming the variable, instead of exhausting the memory.
TEST_F(XmlConfiguration, VariablesThatDoubleEachOtherStopAtTheLimit) {
  std::string variables = "<variable name='v0' value='x'/>";
  for (int i = 1; i <= 30; ++i) {
    const std::string previous = "${v" + std::to_string(i - 1) + "}";
    variables += "<variable name='v" + std::to_string(i) + "' value='" + previous + previous + "'/>";
  }
  ExpectWithinBounds(60, 512, [&] {
    bool held = true;
    // With the defaults the variable is skipped; references to it stay as written.
    const auto configuration = LoadText(Inkwell("t", variables));
    held &= Same("v19", std::to_string(configuration->Variables().Get("v19")->ToString().size()), "524288");
    held &= Same("v20", configuration->Variables().ContainsKey("v20") ? "set" : "not set", "not set");
    held &= Same("v21", configuration->Variables().Get("v21")->ToString(), "${v20}${v20}");
    try {
      LoadText(Inkwell("t", variables, " throwConfigExceptions='true'"));
      held &= Same("thrown", "<none>", "a failure");
    } catch (const InkwellConfigurationException& error) {
      held &= Same("thrown", error.Message(),
                   "Failed loading Inkwell configuration. Variable 'v20' is not set: Expanding the variables in "
                   "'${v19}${v19}' gives more than 1048576 characters (variables that repeat each other?) ");
    }
    return held;
  });
}

// Variables v0..v19 that double each other ("${vK}" references): v19 holds 512 KiB.
std::string DoublingVariables() {
  std::string variables = "<variable name='v0' value='x'/>";
  for (int i = 1; i <= 19; ++i) {
    const std::string previous = "${v" + std::to_string(i - 1) + "}";
    variables += "<variable name='v" + std::to_string(i) + "' value='" + previous + previous + "'/>";
  }
  return variables;
}

// What one configuration's variables put in is bounded in all: copies of a large variable, in
// other variables (v1..v19 put in 2^20 + 36 characters, each reference counting one more, and each
// copy 2^19 + 1: the fourteenth copy passes 8 MiB) or in the values of items, end the whole
// configuration with a configuration error, also under the default exception settings (which
// leave out a faulty piece and go on), instead of exhausting the memory.
TEST_F(XmlConfiguration, CopiesOfALargeVariableEndTheConfigurationAtTheTotalLimit) {
  std::string variableCopies;
  std::string valueCopies = "<targets>";
  for (int k = 0; k < 400; ++k) {
    variableCopies += "<variable name='w" + std::to_string(k) + "' value='${v19}'/>";
    valueCopies += "<target name='t" + std::to_string(k) + "' type='Recording' count='${v19}'/>";
  }
  valueCopies += "</targets>";
  const std::string total = "The variables of this configuration expand to more than 8388608 characters in all "
                            "(variables that repeat each other?)";
  const struct {
    const char* name;
    std::string text;
    std::string failure;
  } cases[] = {
      {"variables", Inkwell("t", DoublingVariables() + variableCopies), total},
      {"values", Inkwell("t", DoublingVariables() + valueCopies), total},
      {"in an included file", Inkwell("t", DoublingVariables() + "<include file='" +
                                               Write("copies.config", "<inkwell>" + valueCopies + "</inkwell>") +
                                               "' ignoreErrors='true'/>"),
       total},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectWithinBounds(20, 256, [&] {
      try {
        LoadText(c.text);
        return Same(c.name, "<none>", "a failure");
      } catch (const InkwellConfigurationException& error) {
        return Same(c.name, error.Message(), "Failed loading Inkwell configuration. " + c.failure + " ");
      }
    });
  }
}

// A program goes on without a configuration file that passes the limit, as it does without a
// broken one: the factory gets the empty configuration and logging works.
TEST_F(XmlConfiguration, AFileBeyondTheTotalLimitLeavesTheFactoryTheEmptyConfiguration) {
  std::string copies;
  for (int k = 0; k < 400; ++k) copies += "<target name='m" + std::to_string(k) + "' type='Memory' maxLogsCount='${v19}'/>";
  const std::string path = "/opt/quillon/bin/Inkwell.config";
  ExpectWithinBounds(20, 256, [&] {
    auto environment = std::make_shared<TestSupport::FakeEnvironment>();
    auto app = std::make_shared<TestSupport::FakeAppEnvironment>(environment);
    app->AddFile(path, "<inkwell>" + DoublingVariables() + "<targets>" + copies +
                           "</targets><rules><logger name='*' writeTo='m0'/></rules></inkwell>");
    const auto factory = std::make_shared<Inkwell::LogFactory>(
        std::make_shared<Inkwell::Config::LoggingConfigurationFileLoader>(app), app);
    TestSupport::InternalLogCapture log(LogLevel::Error);
    const auto configuration = std::dynamic_pointer_cast<XmlLoggingConfiguration>(factory->Configuration());
    if (!configuration) return Same("configuration", "<none>", "the empty one");
    bool held = Same("file", configuration->MainFilePath().value_or(""), path);
    held &= Same("rules", std::to_string(configuration->RuleCount()), "0");
    held &= Same("variables", std::to_string(configuration->Variables().Count()), "0");
    const bool logged = log.Contains(
        "Failed loading Inkwell configuration. The variables of this configuration expand to more than 8388608 "
        "characters in all");
    held &= Same("logged", logged ? "yes" : "no", "yes");
    factory->GetLogger("after")->Info("goes on");
    return held;
  });
}

// Variables whose layouts render each other twice through ${var:} references: an include naming
// the last one stops at the rendering limits, whether the values grow or stay empty, instead of
// rendering 2^40 times; the internal log's line naming the file stays short.
TEST_F(XmlConfiguration, AnIncludeOfVariablesThatRenderEachOtherTwiceStaysBounded) {
  for (const std::string& seed : {std::string(), std::string("x"), std::string(4096, 'y')}) {
    SCOPED_TRACE(seed.size());
    std::string variables = "<variable name='v0' value='" + seed + "'/>";
    for (int i = 1; i <= 40; ++i) {
      const std::string previous = "${var:v" + std::to_string(i - 1) + "}";
      variables += "<variable name='v" + std::to_string(i) + "' value='" + previous + previous + "'/>";
    }
    ExpectWithinBounds(20, 256, [&] {
      TestSupport::InternalLogCapture log(LogLevel::Debug);
      const auto loaded = LoadText(Inkwell("t", variables + "<include file='${var:v40}' ignoreErrors='true'/>"));
      bool held = Same("targets", TargetNames(*loaded).at(0), "t");
      // The file cannot be found (a seed of one character or none) or its name is too long for a
      // file name: skipped, or an error naming the include; a line holds at most 64 KiB of message
      // and 64 KiB of the exception's text.
      std::size_t longest = 0;
      bool cut = false;
      for (const std::string& line : log.Lines()) {
        longest = std::max(longest, line.size());
        cut |= line.find(seed.substr(0, 10)) != std::string::npos && line.ends_with(" more characters)");
      }
      held &= Same("warned", log.Contains("Warn Var-LayoutRenderer Name=v40 renders more than 1048576 characters or "
                                          "4096 variables; the rest is left out.") ? "yes" : "no", "yes");
      held &= Same("longest line", longest <= 2 * 64 * 1024 + 100 ? "short" : std::to_string(longest), "short");
      if (seed.size() > 1) held &= Same("1 MiB of the value cut", cut ? "yes" : "no", "yes");
      return held;
    });
  }
}

// Many ${var:} references side by side share the rendering limits too: an include naming 2000
// copies of a variable that renders 1 MiB (a KiB doubled ten times, 2047 renderings) renders the
// first copy and the separators between them, not 2000 MiB.
TEST_F(XmlConfiguration, AnIncludeOfManyCopiesOfALargeVariableStaysBounded) {
  std::string variables = "<variable name='v0' value='" + std::string(1024, 'y') + "'/>";
  for (int i = 1; i <= 10; ++i) {
    const std::string previous = "${var:v" + std::to_string(i - 1) + "}";
    variables += "<variable name='v" + std::to_string(i) + "' value='" + previous + previous + "'/>";
  }
  std::string name;
  for (int copy = 0; copy < 2000; ++copy) name += "${var:v10}/";
  ExpectWithinBounds(20, 256, [&] {
    TestSupport::InternalLogCapture log(LogLevel::Debug);
    const auto loaded = LoadText(Inkwell("t", variables + "<include file='" + name + "' ignoreErrors='true'/>"));
    bool held = Same("targets", TargetNames(*loaded).at(0), "t");
    held &= Same("warned", log.Contains("Warn Var-LayoutRenderer Name=v10 renders more than 1048576 characters or "
                                        "4096 variables; the rest is left out.") ? "yes" : "no", "yes");
    // What the include's file name renders to.
    const std::string rendered = Inkwell::Layouts::SimpleLayout::Evaluate(name, loaded.get());
    held &= Same("rendered size", std::to_string(rendered.size()), std::to_string((1u << 20) + 2000));
    held &= Same("rendered", rendered == std::string(1u << 20, 'y') + std::string(2000, '/') ? "as expected" : "other",
                 "as expected");
    return held;
  });
}

// A configuration file is read up to 8 MiB: a file past it, one without an end (/proc/self/pagemap)
// and one that grows while it is read are configuration errors instead of filling the memory. A
// main file is then skipped like a candidate that cannot be read, and the next candidate loads. An
// include shares the 8 MiB with the text that includes it, so even one at the limit is past it: with
// ignoreErrors it is skipped with a Warn.
TEST_F(XmlConfiguration, ConfigurationFilesAreReadUpToTheSizeLimit) {
  constexpr std::size_t limit = std::size_t{8} << 20;
  // A file with the recording target "big", `size` bytes long.
  const auto big = [](std::size_t size) {
    const std::string head = Inkwell("big").substr(0, Inkwell("big").size() - 10) + "<!--";
    const std::string tail = "--></inkwell>";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  };
  const std::string atLimit = Write("at-limit.config", big(limit));
  const std::string past = Write("past.config", big(limit + 1));
  const std::string growing = folder_.File("growing.config");
  const std::string good = Write("good.config", Inkwell("good"));
  // Before each read of it, the growing file gets 64 KiB more (up to three times the limit, so
  // that reading it whole ends).
  TestSupport::FailingFileSystem files;
  TestSupport::FileFault grow;
  grow.call = TestSupport::FileCall::Read;
  grow.times = std::numeric_limits<int>::max();
  grow.path = growing;
  grow.before = [growing] {
    if (std::filesystem::file_size(growing) < 3 * limit) std::ofstream(growing, std::ios::app) << std::string(64 * 1024, 'x');
  };
  files.Inject(grow);
  struct Case {
    const char* name;
    std::string path;
    bool fits;
  };
  const Case cases[] = {
      {"at the limit", atLimit, true},
      {"a byte past it", past, false},
      {"without an end", "/proc/self/pagemap", false},
      {"growing while read", growing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectWithinBounds(60, 512, [&] {
      // The growing file starts small at each read.
      const auto fresh = [&] {
        if (c.path == growing) Write("growing.config", big(4096));
        return c.path;
      };
      const std::string tooLarge = "The configuration file '" + c.path + "' holds more than 8388608 bytes.";
      TestSupport::InternalLogCapture log(LogLevel::Debug);
      bool held = true;
      // An include that may fail, and one that may not.
      const std::string including = Inkwell("t", "<include file='" + fresh() + "' ignoreErrors='true'/>");
      const auto tolerant = LoadText(including);
      held &= Same("tolerant", std::to_string(TargetNames(*tolerant).size()), "1");
      const bool warned = log.Contains("Warn Skipping included file '" + c.path + "'") &&
                          log.Contains("The configuration file '" + c.path + "' takes its configuration past 8388608 "
                                       "bytes (" + std::to_string(including.size()) + " bytes were read before it).");
      held &= Same("warned", warned ? "yes" : "no", "yes");
      try {
        LoadText(Inkwell("s", "<include file='" + fresh() + "'/>"));
        held &= Same("strict", "<none>", "a failure");
      } catch (const InkwellConfigurationException& error) {
        held &= Same("strict", error.Message(), "Failed loading Inkwell configuration. Error when including '" + c.path + "'. ");
      }
      // The main file, read directly and as the first of two candidates.
      try {
        XmlLoggingConfiguration main(factory_.get(), items_.get());
        main.LoadFromXmlFile(fresh());
        held &= Same("main", "<none>", c.fits ? "<none>" : "a failure");
      } catch (const Platform::IOException& error) {  // as a file that cannot be read
        held &= Same("main", error.Message(), tooLarge);
      } catch (const Platform::Exception& error) {
        held &= Same("main", error.ToString(), "an input/output failure");
      }
      auto environment = std::make_shared<TestSupport::FakeEnvironment>();
      auto loader = std::make_shared<Inkwell::Config::LoggingConfigurationFileLoader>(
          std::make_shared<Inkwell::Internal::AppEnvironmentWrapper>());
      auto factory = std::make_shared<Inkwell::LogFactory>(loader, std::make_shared<TestSupport::FakeAppEnvironment>(environment));
      factory->SetCandidateConfigFilePaths({fresh(), good});
      const auto loaded = std::dynamic_pointer_cast<XmlLoggingConfiguration>(factory->Configuration());
      held &= Same("candidate loaded", loaded ? loaded->MainFilePath().value_or("") : "<none>", c.fits ? c.path : good);
      if (!c.fits) {
        held &= Same("skipped", log.Contains("Warn Skipping invalid config file location: " + c.path) ? "yes" : "no", "yes");
      }
      return held;
    });
  }
}

// One load reads at most 8 MiB in all: the main file (or text) and every file it includes, at any
// depth, together; a file included again is not read again. An include that would take the load
// past that is refused as a file past the limit on its own is: with ignoreErrors it is skipped with
// a Warn and later includes that fit are still read, without it the load fails. The main file
// counts whether it is read as a file, through a reader or by the factory's loader.
TEST_F(XmlConfiguration, AConfigurationReadsAtMost8MiBWithAllItsIncludes) {
  constexpr std::size_t limit = std::size_t{8} << 20;
  constexpr std::size_t mib = std::size_t{1} << 20;
  // "<name>.config" with a target, then `body`, filled up to `size` bytes.
  const auto write = [&](const std::string& name, std::size_t size, const std::string& body = {}) {
    const std::string text = Inkwell(name, body);
    const std::string head = text.substr(0, text.size() - 10) + "<!--";
    const std::string tail = "--></inkwell>";
    return Write(name + ".config", head + std::string(size - head.size() - tail.size(), 'x') + tail);
  };
  const auto include = [](const std::string& name, bool ignoreErrors) {
    return "<include file='" + name + ".config'" + (ignoreErrors ? " ignoreErrors='true'" : "") + "/>";
  };
  enum class Read { Reader, File, Loader };
  struct Case {
    const char* name;
    Read read;
    std::function<std::string()> files;  // writes them, gives the main one
    std::string outcome;                 // the files read or tried, or the failure
    std::string skipped;                 // the include given up with a Warn (tried: to be watched)
    std::size_t readBefore = 0;          // by the load when it met that include
  };
  const Case cases[] = {
      {"up to the limit, an include repeated", Read::Reader,
       [&] {
         write("c", limit - 6 * mib);
         write("a", 3 * mib, include("c", true));
         return write("main", 3 * mib, include("a", false) + include("a", false));
       },
       "main, a, c", ""},
      {"a byte past it, tolerant", Read::Reader,
       [&] {
         write("c", limit - 6 * mib + 1);
         write("a", 3 * mib, include("c", true));
         return write("main", 3 * mib, include("a", false));
       },
       "main, a, c", "c", 6 * mib},
      {"a byte past it, strict", Read::Reader,
       [&] {
         write("c", limit - 6 * mib + 1);
         write("a", 3 * mib, include("c", false));
         return write("main", 3 * mib, include("a", false));
       },
       "Failed loading Inkwell configuration. Error when including 'a.config'.  FilePath: ", ""},
      {"later includes that fit", Read::File,
       [&] {
         write("big", 6 * mib);
         write("small", mib);
         return write("main", 3 * mib, include("big", true) + include("small", true));
       },
       "main, big, small", "big", 3 * mib},
      {"the main file read by the loader", Read::Loader,
       [&] {
         write("a", 3 * mib);
         return write("main", 6 * mib, include("a", true));
       },
       "main, a", "a", 6 * mib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string main = c.files();
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    std::string outcome;
    try {
      std::shared_ptr<XmlLoggingConfiguration> loaded;
      if (c.read == Read::Reader) {
        loaded = LoadFile(main);
      } else if (c.read == Read::File) {
        loaded = std::make_shared<XmlLoggingConfiguration>(factory_.get(), items_.get());
        loaded->LoadFromXmlFile(main);
      } else {
        auto loader = std::make_shared<Inkwell::Config::LoggingConfigurationFileLoader>(
            std::make_shared<Inkwell::Internal::AppEnvironmentWrapper>());
        auto factory = std::make_shared<Inkwell::LogFactory>(
            loader, std::make_shared<TestSupport::FakeAppEnvironment>(std::make_shared<TestSupport::FakeEnvironment>()));
        factory->SetCandidateConfigFilePaths({main});
        loaded = std::dynamic_pointer_cast<XmlLoggingConfiguration>(factory->Configuration());
        ASSERT_TRUE(loaded);
      }
      for (const auto& [path, autoReload] : loaded->FilesRead()) {
        outcome += (outcome.empty() ? "" : ", ") + std::filesystem::path(path).stem().string();
      }
    } catch (const InkwellConfigurationException& error) {
      outcome = error.Message();
    }
    EXPECT_EQ(outcome, c.outcome.ends_with("FilePath: ") ? c.outcome + main : c.outcome);
    if (c.skipped.empty()) {
      EXPECT_FALSE(log.Contains("Skipping included file")) << log.Text();
    } else {
      const std::string file = folder_.File(c.skipped + ".config");
      EXPECT_TRUE(log.Contains("Warn Skipping included file '" + file + "' as it is too large")) << log.Text();
      EXPECT_TRUE(log.Contains("The configuration file '" + file + "' takes its configuration past 8388608 bytes (" +
                               std::to_string(c.readBefore) + " bytes were read before it)."))
          << log.Text();
    }
  }
}

// A configuration's parsed form stays near its text's size: 4 MiB of small elements are kept as a
// few offsets each into one buffer of their names and texts (about 7 times the text in the release
// build, with the reader's copy of it), and the configuration elements over them are made only
// when they are read.
TEST_F(XmlConfiguration, AParsedTextTakesMemoryNearItsSize) {
  std::string text = "<inkwell>";
  while (text.size() < (std::size_t{4} << 20) - 20) text += "<x a='1'/>";
  text += "</inkwell>";
  ExpectWithinBounds(60, 96, [&] {
    Platform::StringReader reader(text);
    Inkwell::Config::XmlParser parser(reader);
    const auto root = std::make_shared<Inkwell::Config::XmlParserConfigurationElement>(parser.LoadDocument(), false);
    return Same("children", std::to_string(root->ChildCount()), std::to_string((text.size() - 19) / 10));
  });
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
  // The failure is written once, by the file that meets it, not again by every file above it.
  TestSupport::InternalLogCapture log(LogLevel::Debug);
  const std::string failure = FailureOf(chain("deep", 65));
  EXPECT_THAT(failure, testing::HasSubstr("Error when including 'deep1.config'."));
  const std::string text = log.Text();
  const std::string cause = "Included files nest deeper than 64 levels: ";
  EXPECT_NE(text.find(cause), std::string::npos);
  EXPECT_EQ(text.find(cause), text.rfind(cause));
  EXPECT_TRUE(log.Contains("Error Failed loading Inkwell configuration. Error when including 'deep1.config'."));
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
