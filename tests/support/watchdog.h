// Ends the test program when a step waits for ever (a FIFO opened for
// reading, say): the hang becomes a failure with a message.
#pragma once

#if defined(_WIN32)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace testing_support {

constexpr char kWatchdogText[] =
    "watchdog: the test waited too long (a file that is not regular?)\n";

#if defined(_WIN32)
// No alarm signal: a thread waits for the object's end.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fputs(kWatchdogText, stderr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};
#else
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) {
    signal(SIGALRM, [](int) {
      (void)!write(2, kWatchdogText, sizeof(kWatchdogText) - 1);
      _exit(1);
    });
    alarm(seconds);
  }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};
#endif

}  // namespace testing_support
