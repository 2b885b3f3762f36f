/*
 * Turns stop requests from the system into one atomic flag that the host polls. The handlers set
 * it with exchange, which also tells them whether an earlier request had already set it.
 */
#include "host/stop_signal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {
namespace {

// Lock-free, so the signal handler may touch it.
std::atomic<bool> stop_requested{false};

#if defined(_WIN32)
BOOL WINAPI ConsoleHandler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (stop_requested.exchange(true)) ExitProcess(130);
      return TRUE;
    default:
      return FALSE;
  }
}
#else
void OnSignal(int signal_number) {
  if (stop_requested.exchange(true)) {
    // With the default action back in place, the raised signal ends the process. It is blocked
    // while its handler runs, so it takes effect on return.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
}
#endif

}  // namespace

void InstallStopHandlers() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(&ConsoleHandler, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool StopRequested() { return stop_requested.load(); }

}  // namespace host
