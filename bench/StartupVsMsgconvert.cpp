// The program's start as a user runs it, converting one message, against msgconvert on the same
// message in the same run: a plain timed program, not a Google Benchmark.
//
// Each case runs the built executable in a scratch home of its own (HOME, LANG and PATH only), in
// a folder holding a copy of the message, with the message's name as its one argument, standard
// input, output and error on /dev/null: the way a file manager or a shell starts it. One warm-up
// round (the first start makes the working folder, its settings and documents), then the cases
// in turn, round after round. Wall time from fork to wait4; peak resident memory from the child's
// rusage (ru_maxrss, which also holds the forking process's anonymous memory at fork time: the
// table's note gives that floor). Cases: the default start (no SiteUrl: the reserved name does not
// resolve), a site that answers 200 and 404, a refused connection (a loopback port bound without
// listening), and, as root, a site whose name gets no DNS answer (a private network whose DNS
// server never replies: the check's time-out bounds the start); then msgconvert (skipped when it
// is not on the PATH; nothing installs it) and, in this process, the conversion alone.
//
//   StartupVsMsgconvert [--runs N] [--program PATH] [MESSAGE.msg]
//
// Defaults: 11 rounds, the Quillon executable of this build, ../shared/corpus/msg/poi-quick.msg.
// Exit status 1 when a run fails (an exit status other than 0, or no .eml written).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MSGConverter.h"
#include "platform/Console.h"
#include "platform/TemporaryFile.h"
#include "testing/CorpusLocator.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/ScratchFolder.h"
#include "testing/SilentDnsNetwork.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  double milliseconds = 0;
  double peakMiB = 0;
};

// One way of starting a program: its arguments, environment and folder, and whether it runs in
// the network whose DNS never answers.
struct Case {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  std::string folder;
  std::string output;                 // the file the run must leave
  const char* silentDns = nullptr;    // the resolv.conf to enter that network with, else null
  std::vector<Sample> samples;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The process's anonymous resident memory (RssAnon) in MiB: what a forked child starts with.
double AnonymousMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) / 1024.0;
  }
  return 0;
}

// Runs the case once; nullopt (with a line on standard error) when the run failed.
std::optional<Sample> RunOnce(Case& c) {
  fs::remove(c.output);
  std::vector<char*> argv = Pointers(c.argv);
  std::vector<char*> environment = Pointers(c.environment);
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return std::nullopt;
  }
  if (child == 0) {
    // System calls only from here to exec.
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
    if (null > 2) ::close(null);
    if (::chdir(c.folder.c_str()) != 0) ::_exit(126);
    if (c.silentDns != nullptr) {
      const char* step = nullptr;
      if (TestSupport::SilentDnsNetwork::Enter(c.silentDns, &step) < 0) ::_exit(125);
    }
    ::execve(argv[0], argv.data(), environment.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return std::nullopt;
  }
  Sample sample;
  sample.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  sample.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(c.output) || fs::file_size(c.output) == 0) {
    std::fprintf(stderr, "RUN FAILED: %s (status %d, %s)\n", c.name.c_str(), status,
                 fs::exists(c.output) ? "output written" : "no output");
    return std::nullopt;
  }
  return sample;
}

// A port on 127.0.0.1 that refuses connections: bound, never listening, held until the end.
int RefusingPort(uint16_t& port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("refusing port");
    std::exit(1);
  }
  port = ntohs(address.sin_port);
  return socket;
}

// Whether this process may make the network whose DNS never answers (a child tries it).
bool CanEnterSilentDns(const char* resolvConf) {
  const pid_t child = ::fork();
  if (child == 0) {
    const char* step = nullptr;
    ::_exit(TestSupport::SilentDnsNetwork::Enter(resolvConf, &step) < 0 ? 1 : 0);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> FindOnPath(const std::string& name) {
  for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The conversion alone, in this process: the first call (which also registers the code pages)
// and the median of the rest.
std::pair<double, double> ConvertInProcess(const std::string& message, const std::string& output, int runs) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto previous = Platform::Console::SetOut(std::make_shared<Platform::DescriptorWriter>(null));
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    const Clock::time_point start = Clock::now();
    const bool written = Quillon::MSGConverter::ConvertMsgToEml(message, output).has_value();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!written) {
      Platform::Console::SetOut(previous);
      std::fprintf(stderr, "RUN FAILED: the conversion in this process wrote nothing\n");
      std::exit(1);
    }
  }
  Platform::Console::SetOut(previous);
  ::close(null);
  const double first = times.front();
  times.erase(times.begin());
  return {first, Median(times)};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11;
  std::string program = QUILLON_PROGRAM;
  std::string message;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else {
      message = argument;
    }
  }
  if (message.empty()) {
    const auto corpus = TestSupport::CorpusDirectory();
    if (!corpus) {
      std::fprintf(stderr, "%s\n", TestSupport::CorpusMissingMessage().c_str());
      return 1;
    }
    message = (*corpus / "msg" / "poi-quick.msg").string();
  }
  message = fs::absolute(message).string();
  if (!fs::exists(message) || !fs::exists(program)) {
    std::fprintf(stderr, "missing: %s\n", fs::exists(program) ? message.c_str() : program.c_str());
    return 1;
  }
  const std::string stem = fs::path(message).stem().string();
  const std::string fileName = fs::path(message).filename().string();

  TestSupport::ScratchFolder root;
  TestSupport::LoopbackHttpServer ok;
  TestSupport::LoopbackHttpServer missing;
  for (int i = 0; i <= runs; ++i) {
    ok.Enqueue(TestSupport::HttpAnswer::Ok("1.0.0.0"));
    missing.Enqueue(TestSupport::HttpAnswer::Status(404));
  }
  uint16_t refusedPort = 0;
  const int refusing = RefusingPort(refusedPort);
  const std::string resolvConf = TestSupport::SilentDnsNetwork::WriteResolvConf();

  // A case of the program: its home, its settings (SiteUrl when given) and its folder.
  std::vector<Case> cases;
  auto addProgramCase = [&](const std::string& name, const std::string& key, const std::optional<std::string>& site,
                            const char* silentDns) {
    const std::string home = root.File("home-" + key);
    const std::string folder = root.File("work-" + key);
    fs::create_directories(home + "/Documents/Quillon");
    fs::create_directories(folder);
    fs::copy_file(message, folder + "/" + fileName);
    fs::permissions(folder + "/" + fileName, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    WriteText(home + "/Documents/Quillon/appsettings.json",
              "{\r\n  \"Silent\": 0" + (site ? ",\r\n  \"SiteUrl\": \"" + *site + "\"" : std::string()) + "\r\n}\r\n");
    cases.push_back(Case{name,
                         {program, fileName},
                         {"HOME=" + home, "LANG=en_US.UTF-8", "PATH=/usr/bin:/bin"},
                         folder,
                         folder + "/" + stem + ".eml",
                         silentDns,
                         {}});
  };
  addProgramCase("default start (no SiteUrl: the name does not resolve)", "default", std::nullopt, nullptr);
  addProgramCase("site answers 200", "ok", ok.Url(""), nullptr);
  addProgramCase("site answers 404", "missing", missing.Url(""), nullptr);
  addProgramCase("connection refused", "refused", "http://127.0.0.1:" + std::to_string(refusedPort), nullptr);
  const bool silentDns = CanEnterSilentDns(resolvConf.c_str());
  if (silentDns) {
    addProgramCase("site whose name gets no DNS answer", "silent-dns", "http://quillon-updates.example",
                   resolvConf.c_str());
  }
  const std::optional<std::string> msgconvert = FindOnPath("msgconvert");
  if (msgconvert) {
    const std::string folder = root.File("work-msgconvert");
    fs::create_directories(folder);
    fs::copy_file(message, folder + "/" + fileName);
    fs::permissions(folder + "/" + fileName, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    cases.push_back(Case{"msgconvert (the peer)",
                         {*msgconvert, fileName},
                         {"HOME=" + root.File("home-msgconvert"), "LANG=en_US.UTF-8", "PATH=/usr/bin:/bin"},
                         folder,
                         folder + "/" + stem + ".eml",
                         nullptr,
                         {}});
  }

  const double floorMiB = AnonymousMiB();
  for (int round = 0; round <= runs; ++round) {
    for (Case& c : cases) {
      std::optional<Sample> sample = RunOnce(c);
      if (!sample) return 1;
      if (round > 0) c.samples.push_back(*sample);  // round 0 warms up
    }
  }
  ::close(refusing);
  ok.Stop();
  missing.Stop();
  Platform::TemporaryFile::Delete(resolvConf);

  const auto [firstConversion, conversion] =
      ConvertInProcess(cases.front().folder + "/" + fileName, root.File("in-process.eml"), runs);

  std::optional<double> peer;
  if (msgconvert) {
    std::vector<double> times;
    for (const Sample& s : cases.back().samples) times.push_back(s.milliseconds);
    peer = Median(times);
  }
  std::printf("%s: %s, %d rounds (medians)\n\n", fileName.c_str(), program.c_str(), runs);
  std::printf("| case | wall time | min - max | peak RSS | msgconvert / case |\n|---|---|---|---|---|\n");
  for (const Case& c : cases) {
    std::vector<double> times;
    std::vector<double> peaks;
    for (const Sample& s : c.samples) {
      times.push_back(s.milliseconds);
      peaks.push_back(s.peakMiB);
    }
    const double median = Median(times);
    char ratio[32] = "-";
    if (peer) std::snprintf(ratio, sizeof ratio, "%.2f", *peer / median);
    std::printf("| %s | %.1f ms | %.1f - %.1f ms | %.1f MiB | %s |\n", c.name.c_str(), median,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                Median(peaks), ratio);
  }
  std::printf("| conversion alone, in this process | %.2f ms (first call %.2f ms) | | | |\n\n", conversion,
              firstConversion);
  if (!msgconvert) std::printf("msgconvert is not installed: no peer column.\n");
  if (!silentDns) std::printf("No private network namespace here (needs root): no unanswered-DNS case.\n");
  std::printf("The forking process held %.1f MiB of anonymous memory: a floor under each peak.\n", floorMiB);
  return 0;
}
