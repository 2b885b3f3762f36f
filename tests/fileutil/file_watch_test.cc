/*
 * Runs a FileWatch over real files in a temporary directory and checks when an incomplete file is
 * held back, when it is taken as it stands, and which log lines result. The main test replays
 * tables of steps: alter the file, start a pass, look, and decide if the reader found it
 * incomplete. The look's result is handed to the decision, which checks it against the file once
 * more. What the watch remembers carries over from step to step, so the order of passes, looks and
 * decisions matters. The remaining tests cover a write between look and decision, repeated log
 * lines and forgotten files.
 */
#include "fileutil/file_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_double.h"

namespace {

using fileutil::FileWatch;
using fileutil::IncompleteFile;
using testing_support::CapturedHost;
using testing_support::Gbk;
using testing_support::TempDir;

// One step of a scenario: what happens to the file before the look, then
// what the look and, when the file looks incomplete, the decision give.
struct Step {
  enum Action { kNothing, kWrite, kTouch, kRemove } action;
  const char* bytes;       // kWrite: the file's new content
  bool next_pass;          // NextPass before the look
  bool changed;            // expected FileLook::changed
  bool incomplete;         // the reader found the file incomplete: decide
  // Compared only when incomplete is true; the other rows carry kHeld as a filler.
  IncompleteFile verdict;  // expected decision
  const char* log;         // expected new log line, UTF-8 ("" none)
};

// The steps share one watch and one file, so each expectation rests on the steps before it.
struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

constexpr auto kHeld = IncompleteFile::kHeld;
constexpr auto kTaken = IncompleteFile::kTakenAsIs;
// The tag, the C1 label and the reason in these texts must match the arguments given to Decide
// below; %s takes the path.
const char kHeldLine[] = "[CTest::Load]C1文件[%s]尚未完整(记录3缺失),暂不发送";
const char kTakenLine[] = "[CTest::Load]C1文件[%s]不完整(记录3缺失),文件未再变化,按现有内容处理";

// A change is judged against the previous pass, not the previous look. With "ab" written in pass
// one, a second look in that pass still reports a change and is held, but logs nothing new. Pass
// two finds the file unchanged, takes it and logs once; later passes take it silently.
TEST(FileWatch, HoldsAChangingIncompleteFileAndTakesItOnceItStaysAsItIs) {
  const Scenario scenarios[] = {
      {"complete at once: nothing logged",
       {{Step::kWrite, "abc", true, true, false, kHeld, ""},
        {Step::kNothing, "", true, false, false, kHeld, ""}}},
      {"first look is a change; unchanged next pass is taken, logged once",
       {{Step::kWrite, "ab", true, true, true, kHeld, kHeldLine},
        {Step::kNothing, "", true, false, true, kTaken, kTakenLine},
        {Step::kNothing, "", true, false, true, kTaken, ""},
        {Step::kNothing, "", true, false, true, kTaken, ""}}},
      {"growing file held on every pass it grew, with a line per state",
       {{Step::kWrite, "a", true, true, true, kHeld, kHeldLine},
        {Step::kWrite, "ab", true, true, true, kHeld, kHeldLine},
        {Step::kWrite, "abc", true, true, false, kHeld, ""},
        {Step::kNothing, "", true, false, false, kHeld, ""}}},
      {"two looks in one pass compare with the pass before",
       {{Step::kWrite, "ab", true, true, true, kHeld, kHeldLine},
        {Step::kNothing, "", false, true, true, kHeld, ""},
        {Step::kNothing, "", true, false, true, kTaken, kTakenLine},
        {Step::kNothing, "", false, false, true, kTaken, ""}}},
      {"same size, new modification time: changed",
       {{Step::kWrite, "ab", true, true, true, kHeld, kHeldLine},
        {Step::kTouch, "", true, true, true, kHeld, kHeldLine},
        {Step::kNothing, "", true, false, true, kTaken, kTakenLine}}},
      {"a file that goes and comes back counts as changed",
       {{Step::kWrite, "ab", true, true, true, kHeld, kHeldLine},
        {Step::kRemove, "", true, true, false, kHeld, ""},
        {Step::kWrite, "ab", true, true, true, kHeld, kHeldLine}}},
  };
  // Each scenario with the watch's own stat, then with the stamp a read of
  // the file took as it opened it (the decision's stat must agree with it).
  for (const bool by_read : {false, true}) {
    for (const Scenario& scenario : scenarios) {
      SCOPED_TRACE(scenario.name);
      SCOPED_TRACE(by_read ? "stamp of the read" : "stat of the look");
      // Directory, host and watch are new for each scenario, so no remembered file state or log
      // line leaks into the next.
      TempDir dir;
      CapturedHost host;
      FileWatch watch;
      const std::string path = dir.Path("c1.txt");
      std::filesystem::file_time_type stamp = std::filesystem::file_time_type::clock::now();
      int index = 0;
      for (const Step& step : scenario.steps) {
        SCOPED_TRACE(index++);
        if (step.action == Step::kWrite) dir.Write("c1.txt", step.bytes);
        if (step.action == Step::kTouch) {
          // Another second, so that no clock granularity hides the write.
          stamp += std::chrono::seconds(1);
          std::filesystem::last_write_time(path, stamp);
        }
        if (step.action == Step::kRemove) std::filesystem::remove(path);
        if (step.next_pass) watch.NextPass();
        // Cleared just before the look, so the comparison below sees only the lines of this step.
        host.Clear();
        fileutil::FileLook look;
        if (by_read) {
          std::string bytes;
          platform::FileStamp stamp_of_read;
          platform::ReadRegularFile(path.c_str(), &bytes, nullptr, &stamp_of_read);
          // Record takes the stamp from the read instead of making its own stat, and must give the
          // same answers. The read's result is ignored because after kRemove there is no file, and
          // the stamp is expected to say so.
          look = watch.Record(path, stamp_of_read);
        } else {
          look = watch.Look(path);
        }
        EXPECT_EQ(look.changed, step.changed);
        // Holds because no scenario has a step that leaves a removed file absent; the step after a
        // removal writes it again.
        EXPECT_EQ(look.stamp.exists, step.action != Step::kRemove);
        if (step.incomplete) {
          EXPECT_EQ(watch.Decide(path, look, "[CTest::Load]", "C1", Gbk("记录3缺失")),
                    step.verdict);
        }
        std::vector<std::string> expected;
        if (*step.log != '\0') {
          char line[512];
          std::snprintf(line, sizeof(line), step.log, path.c_str());
          expected.push_back(Gbk(std::string("vonmar.dll...") + line));
        }
        std::vector<std::string> got;
        for (const auto& log : host.logs) {
          EXPECT_EQ(log.level, 4);
          got.push_back(log.text);
        }
        // Comparing whole lists makes an extra line fail just as a missing one does.
        EXPECT_EQ(got, expected);
      }
    }
  }
}

// An unchanged look alone would let the file be taken. Decide stats the file again, finds three
// bytes where the look saw two, and holds it.
TEST(FileWatch, AFileWrittenWhileItWasReadIsHeldEvenWhenItLookedUnchanged) {
  TempDir dir;
  CapturedHost host;
  FileWatch watch;
  const std::string path = dir.Write("c2.txt", "ab");
  watch.Look(path);
  watch.NextPass();
  const fileutil::FileLook look = watch.Look(path);
  // Had this look reported a change, the file would be held for that reason and the last check
  // would prove nothing.
  ASSERT_FALSE(look.changed);
  dir.Write("c2.txt", "abc");  // the writer goes on between the look and the decision
  EXPECT_EQ(watch.Decide(path, look, "[CTest::Load]", "C2", "x"), IncompleteFile::kHeld);
}

// LogOnce returns whether it wrote the line. Repeats are judged by text and file state: a new pass
// over the same bytes stays silent, while growing from "<a" to "<ab" lets "refused" through again.
TEST(FileWatch, LogOnceWritesEachLineOncePerFileState) {
  TempDir dir;
  CapturedHost host;
  FileWatch watch;
  const std::string path = dir.Write("p.xml", "<a");
  watch.NextPass();
  watch.Look(path);
  EXPECT_TRUE(watch.LogOnce(path, "refused", 8));
  EXPECT_FALSE(watch.LogOnce(path, "refused", 8));
  EXPECT_TRUE(watch.LogOnce(path, "other", 8));
  watch.NextPass();
  watch.Look(path);
  EXPECT_FALSE(watch.LogOnce(path, "refused", 8));
  dir.Write("p.xml", "<ab");
  watch.NextPass();
  watch.Look(path);
  EXPECT_TRUE(watch.LogOnce(path, "refused", 8));
  // One line for each call that returned true: "refused", "other", then "refused" for the new
  // content.
  ASSERT_EQ(host.logs.size(), 3u);
  EXPECT_EQ(host.logs[2].text, "vonmar.dll...refused");
  EXPECT_EQ(host.logs[2].level, 8);
}

// The file on disk is never altered here, so a reported change can only mean that the watch
// dropped its entry.
TEST(FileWatch, ForgetsFilesNoLongerLookedAt) {
  TempDir dir;
  CapturedHost host;
  FileWatch watch;
  const std::string path = dir.Write("old.txt", "ab");
  watch.Look(path);
  // Five passes without a look are enough to forget the file; the exact limit is not pinned down
  // here.
  for (int pass = 0; pass < 5; ++pass) watch.NextPass();
  // Forgotten: the next look counts as a first one.
  EXPECT_TRUE(watch.Look(path).changed);
  watch.NextPass();
  // The look after forgetting started a new entry, so one pass later the file counts as unchanged
  // again.
  EXPECT_FALSE(watch.Look(path).changed);
}

}  // namespace
