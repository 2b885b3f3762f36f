// Files still arriving: which state of each file a handler saw on the pass
// before, and which lines it already wrote about the state it sees now.
//
// Exchange files reach the drop folder by a transfer that takes time, so a
// reader can meet a file cut short. A file that looks incomplete and has
// changed since the last pass (size or modification time; a file never seen
// before counts as changed) is held: nothing is sent from it on this pass.
// One that looks incomplete and is unchanged is what the exchange sent and
// is taken as it is. Each decision writes one level-4 line per file state:
//   [<Class>::<Operation>]<kind>文件[<path>]尚未完整(<missing>),暂不发送
//   [<Class>::<Operation>]<kind>文件[<path>]不完整(<missing>),文件未再变化,按现有内容处理
// The path is the resolved name the reader opens. LogOnce serves any other
// line that should be written once per file state (a refusal at level 8).
//
// One FileWatch per handler, used on the host's thread. The handler calls
// NextPass once at the start of each of its passes; a file may be looked at
// more than once in a pass (the two steps of an ETF entry) and is compared
// with the pass before each time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace fileutil {

// One look at a file.
struct FileLook {
  platform::FileStamp stamp;  // exists false: missing or not a regular file
  bool changed = true;        // not the stamp of the last pass it was looked at
};

// What becomes of a file that looks incomplete.
enum class IncompleteFile { kHeld, kTakenAsIs };

class FileWatch {
 public:
  // Begins the handler's next pass: the stamps looked at so far become the
  // ones the next looks are compared with. Files not looked at for a few
  // passes (yesterday's names) are forgotten.
  void NextPass();

  // One stat of path (never opened, never waited on).
  FileLook Look(std::string_view path);
  // The same look with a stamp taken by the caller, as the file was opened
  // for its read (platform::ReadRegularFile), instead of a stat.
  FileLook Record(std::string_view path, const platform::FileStamp& stamp);

  // Writes line at level unless it was already written for the stamp of
  // path's last look. True when written.
  bool LogOnce(std::string_view path, std::string_view line, int level);

  // Decides for a file that looks incomplete, as the rule above says, and
  // writes its level-4 line once per file state. look is this pass's look
  // at path, taken before the file was read; a file whose stamp moved
  // since then is being written and is held too. where is
  // "[<Class>::<Operation>]", kind the file's kind text, missing what is
  // missing (all GBK).
  IncompleteFile Decide(std::string_view path, const FileLook& look, std::string_view where,
                        std::string_view kind, std::string_view missing);

  // Forgets everything (a handler that starts over).
  void Clear() { files_.clear(); }

 private:
  struct Seen {
    platform::FileStamp last_pass;  // the stamp of the pass before `pass`
    bool has_last_pass = false;
    platform::FileStamp current;      // the stamp of the last look
    uint64_t pass = 0;                // the pass of the last look
    std::vector<std::string> logged;  // lines written for `current`
  };
  // Passes a file may go unlooked at before it is forgotten.
  static constexpr uint64_t kForgetAfterPasses = 3;

  uint64_t pass_ = 1;
  std::map<std::string, Seen, std::less<>> files_;
  std::string path_text_;  // the path being looked at, terminated for the stat
};

}  // namespace fileutil
