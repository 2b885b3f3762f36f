// Where the module's callbacks land while the host runs it.
//
// The module's callbacks carry no context, so one HostSession at a time is
// the active one (Activate / Deactivate, on the host's thread, which is the
// thread the module calls back on). DataCallback renders each message as a
// JSON line (message_json.h) onto the message stream, written straight
// from the module's buffer; LogCallback writes
// "LEVEL<TAB>text" in UTF-8 onto the log stream, the level in decimal, CR
// and LF inside the text shown as \r and \n so that one call is one line.
// Both count into the summary. A failed write is remembered (write_failed)
// and later writes are skipped; nothing throws back into the module, and
// with no active session the callbacks do nothing. Both return 0.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "host/day_report.h"
#include "host/message_json.h"
#include "host/run_summary.h"
#include "sdk/host_api.h"

namespace host {

class HostSession {
 public:
  // Streams are borrowed and must outlive the session's activity.
  HostSession(std::FILE* messages, std::FILE* logs, RunSummary* summary)
      : messages_(messages), logs_(logs), summary_(summary) {}

  void OnData(const void* data, int length);
  void OnLog(const char* line, int level);
  // Flushes both streams; false (and write_failed) when that fails.
  bool Flush();

  // Messages and log lines also go to the day report, when there is one.
  void set_report(DayReport* report) { report_ = report; }

  bool write_failed() const { return write_failed_; }
  const std::string& failure() const { return failure_; }

  void Activate();
  static void Deactivate();

  // The functions to register with CallbackRegister kinds 1 and 2.
  static sdk::DataCallback data_callback();
  static sdk::LogCallback log_callback();

 private:
  void Write(std::FILE* stream, std::string_view bytes, const char* what);

  std::FILE* messages_;
  std::FILE* logs_;
  RunSummary* summary_;
  DayReport* report_ = nullptr;
  // Reused for every message: the steady state allocates nothing here.
  MessageRenderer renderer_;
  RenderedMessage rendered_;
  bool write_failed_ = false;
  std::string failure_;
};

// "LEVEL<TAB>text\n" for one GBK log line, in UTF-8: LF and CR are written
// as \n and \r, every other C0 control byte but TAB as \xNN, as is a byte
// that is not GBK; backslashes are kept.
std::string FormatLogLine(const char* gbk_line, int level);

}  // namespace host
