// The end-to-end suite's entry: reads the mode from the command line, brings
// up the X server (and Wine prefix) for the whole run, and guards the run
// with a deadline so that nothing it started outlives it.
//
//   quillglass_e2e --program PATH [--wm none|openbox|fluxbox|icewm|xfwm4|mutter|muffin|kwin|marco|i3]
//                  [--compositor none|picom|picom-fading|xfwm4|mutter|muffin|kwin|marco] [--monitors WxH,WxH,... [--primary N]]
//                  [--wine-prefix DIR --dpi N] [--env NAME=VALUE]... [--installed]
//                  [--deadline SECONDS] [gtest flags]
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "Program.h"
#include "XServer.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// Empty until main has made the folder; ScreenEnvironment reads it only once the tests start, so
// main must set it before RUN_ALL_TESTS.
std::string g_logDir;

// Googletest runs SetUp once before the first test and TearDown once after the last, so every test
// shares one X server.
class ScreenEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      XServer::Get().Start(TheMode().desktop, g_logDir);
      // The prefix is prepared against the running display, so the server has to be up and its
      // name known first.
      if (TheMode().Wine()) EnsureWinePrefix(TheMode(), XServer::Get().Name(), g_logDir);
    } catch (const std::exception& e) {
      std::cerr << "cannot set up the screen: " << e.what() << std::endl;
      XServer::Get().Stop();
      // _Exit runs no destructors and no TearDown, which is why the server is stopped by hand just
      // before.
      std::_Exit(2);
    }
    std::cout << "[ e2e ] mode " << TheMode().name << " on display " << XServer::Get().Name() << std::endl;
  }
  void TearDown() override { XServer::Get().Stop(); }
};

// Never returns, and the argument checks in main rely on that: they go on to use the value without
// a branch for the bad case.
[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "quillglass_e2e: " << why
            << "\nusage: quillglass_e2e --program PATH [--wm none|openbox|fluxbox|icewm|xfwm4|mutter|muffin|kwin|marco|i3]"
               " [--compositor none|picom|picom-fading|xfwm4|mutter|muffin|kwin|marco] [--monitors WxH,WxH,... [--primary N]]"
               " [--wine-prefix DIR --dpi N] [--env NAME=VALUE]... [--installed] [--deadline SECONDS]\n";
  std::exit(2);
}

// The whole run must end before its deadline; if it does not, whatever it
// started is ended by the process group and the run fails loudly.
void StartDeadline(int seconds) {
  // The thread is detached, so a run that finishes in time returns from main without waiting out
  // the sleep. The clock starts before the screen is set up, so that time counts too.
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::cerr << "quillglass_e2e: the run passed its deadline of " << seconds << " s; ending it" << std::endl;
    // A Wine server runs as a daemon of its prefix rather than as a child of the harness, so it is
    // told to end through the prefix. The result is ignored because the process exits next either
    // way.
    if (TheMode().Wine()) {
      std::string cmd = "WINEPREFIX='" + TheMode().winePrefix + "' wineserver -k";
      (void)!std::system(cmd.c_str());
    }
    // Children die with the harness (PR_SET_PDEATHSIG).
    std::_Exit(3);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // This is the shared mode that the environment and the tests read, so it must be complete before
  // the tests run. Googletest has already taken its own flags out of argv.
  Mode& mode = TheMode();
  int deadline = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the value, so the loop does not take it for an option; call it just once per
    // option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--program") {
      mode.program = fs::absolute(value()).string();
    } else if (a == "--wm") {
      mode.desktop.wm = value();
    } else if (a == "--compositor") {
      mode.desktop.compositor = value();
    } else if (a == "--monitors") {
      // The added comma ends the last size like the others: "800x600,1024x768," is cut at 7 and
      // 16, and the search from 17 finds nothing. An empty piece fails the scan and ends in Usage.
      std::string list = value() + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
        int w = 0, h = 0;
        if (std::sscanf(list.substr(at, comma - at).c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
          Usage("--monitors wants WxH,WxH,...");
        mode.desktop.monitorSizes.push_back({w, h});
      }
    } else if (a == "--primary") {
      mode.desktop.primary = std::stoi(value());
    } else if (a == "--wine-prefix") {
      mode.winePrefix = fs::absolute(value()).string();
    } else if (a == "--dpi") {
      mode.dpi = std::stoi(value());
    } else if (a == "--env") {
      std::string kv = value();
      // Only the first '=' splits, so A=b=c sets A to "b=c", and NAME= sets an empty value.
      auto eq = kv.find('=');
      if (eq == std::string::npos) Usage("--env wants NAME=VALUE");
      mode.env[kv.substr(0, eq)] = kv.substr(eq + 1);
    } else if (a == "--installed") {
      mode.installed = true;
    } else if (a == "--deadline") {
      deadline = std::stoi(value());
    } else {
      Usage("unknown argument " + a);
    }
  }
  if (mode.program.empty()) Usage("--program is required");
  const Desktop& d = mode.desktop;
  if (const std::string why = WhyNotADesktop(d); !why.empty()) Usage(why);
  // Counted from 0: with two sizes, 0 and 1 pass and 2 does not. Without --monitors only the
  // default 0 is accepted.
  if (d.primary < 0 || (d.primary > 0 && d.primary >= int(d.monitorSizes.size())))
    Usage("--primary names one of the monitors");
  // Put together after all options are read, so their order does not matter. Openbox with two
  // monitors gives "native+openbox monitors 800x600*,1024x768", the star marking the primary.
  mode.name = std::string(mode.Wine() ? "wine" : "native") + (d.wm != "none" ? "+" + d.wm : "") +
              (d.compositor != "none" ? "+" + d.compositor + " compositor" : "") +
              (mode.Wine() ? " dpi " + std::to_string(mode.dpi) : "");
  if (!d.monitorSizes.empty()) {
    mode.name += " monitors";
    for (size_t i = 0; i < d.monitorSizes.size(); ++i)
      mode.name += std::string(i ? "," : " ") + std::to_string(d.monitorSizes[i].first) + "x" +
                   std::to_string(d.monitorSizes[i].second) + (int(i) == d.primary ? "*" : "");
  }
  for (const auto& [k, v] : mode.env) mode.name += " " + k + "=" + v;
  if (mode.installed) mode.name += " installed";

  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char logTemplate[] = "/tmp/quillglass-e2e-logs-XXXXXX";
  if (!mkdtemp(logTemplate)) Usage("cannot make a log folder");
  g_logDir = logTemplate;
  // Writing to a pipe whose reader has gone then fails with an error instead of killing the
  // harness.
  signal(SIGPIPE, SIG_IGN);
  if (deadline > 0) StartDeadline(deadline);

  ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  // The error_code form does not throw, so a folder that cannot be removed leaves the test result
  // as it is. The exits through _Exit skip this and leave the logs in place.
  fs::remove_all(g_logDir, ec);
  return result;
}
