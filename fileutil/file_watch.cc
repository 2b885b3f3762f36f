/*
 * Keeps the stamps of each path across passes to tell a file still being written from one that
 * stays incomplete. Look or Record comes before Decide, which needs its result. Without NextPass a
 * file never gains an earlier stamp and stays held.
 */
#include "fileutil/file_watch.h"

#include "plugin/services/host_services.h"

namespace fileutil {

void FileWatch::NextPass() {
  ++pass_;
  for (auto it = files_.begin(); it != files_.end();) {
    // A file last looked at in pass 5 survives pass 8 (3 > 3 fails) and is erased in pass 9.
    if (pass_ - it->second.pass > kForgetAfterPasses) {
      it = files_.erase(it);
    } else {
      ++it;
    }
  }
}

FileLook FileWatch::Look(std::string_view path) {
  path_text_.assign(path.data(), path.size());
  return Record(path, platform::StatFile(path_text_.c_str()));
}

FileLook FileWatch::Record(std::string_view path, const platform::FileStamp& stamp) {
  FileLook look;
  look.stamp = stamp;
  auto it = files_.find(path);
  if (it == files_.end()) {
    Seen seen;
    seen.current = look.stamp;
    seen.pass = pass_;
    files_.emplace(std::string(path), std::move(seen));
    look.changed = true;
    return look;
  }
  Seen& seen = it->second;
  // Only the first look of a pass shifts the stamps; shifting on a second look would compare the
  // file with itself and hide a change.
  if (seen.pass != pass_) {
    seen.last_pass = seen.current;
    seen.has_last_pass = true;
    seen.pass = pass_;
  }
  if (seen.current != look.stamp) seen.logged.clear();
  seen.current = look.stamp;
  look.changed = !seen.has_last_pass || seen.last_pass != look.stamp;
  return look;
}

bool FileWatch::LogOnce(std::string_view path, std::string_view line, int level) {
  auto it = files_.find(path);
  // A path without an entry has nowhere to remember the line, so it is written every time.
  if (it != files_.end()) {
    for (const std::string& written : it->second.logged) {
      if (written == line) return false;
    }
    it->second.logged.emplace_back(line);
  }
  plugin::WriteLog(line, level);
  return true;
}

IncompleteFile FileWatch::Decide(std::string_view path, const FileLook& look,
                                 std::string_view where, std::string_view kind,
                                 std::string_view missing) {
  bool held = look.changed;
  if (!held) {
    // Unchanged since the last pass when looked at; still so after the read?
    path_text_.assign(path.data(), path.size());
    // This second stat catches a file that began changing after the look.
    held = platform::StatFile(path_text_.c_str()) != look.stamp;
  }
  plugin::LogText line;
  line << where << kind << "文件[" << path << "]";
  if (held) {
    line << "尚未完整(" << missing << "),暂不发送";
  } else {
    line << "不完整(" << missing << "),文件未再变化,按现有内容处理";
  }
  LogOnce(path, line.str(), plugin::kLogWarning);
  return held ? IncompleteFile::kHeld : IncompleteFile::kTakenAsIs;
}

}  // namespace fileutil
