// Ends the test program when a step waits for ever (a FIFO opened for
// reading, say): the hang becomes a failure with a message. Linux only.
#pragma once

#include <signal.h>
#include <unistd.h>

namespace testing_support {

class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) {
    signal(SIGALRM, [](int) {
      const char text[] = "watchdog: the test waited too long (a file that is not regular?)\n";
      (void)!write(2, text, sizeof(text) - 1);
      _exit(1);
    });
    alarm(seconds);
  }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

}  // namespace testing_support
