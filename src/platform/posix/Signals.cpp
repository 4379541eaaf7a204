/*
 * Lets four ending signals kill the process by their default action, without a core file, so its
 * parent still sees which signal ended it.
 */
#include "Signals.h"

#include <signal.h>
#include <initializer_list>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// Only async-signal-safe calls here.
void End(int sig) {
  const struct rlimit noCore {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // The signal is blocked while its handler runs; still blocked, raise would leave it pending and
  // return.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached
}

}  // namespace

void EndQuietlyOnSignals() {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    // A signal ignored on entry stays ignored, as under nohup.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = End;
    sigfillset(&action.sa_mask);  // one ending at a time
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace platform
