// scanhost diff on a generated pair of 100 MB streams that differ in a few
// values, against cmp on the same pair, in one run. The pair is a replay of
// 200 days, each day the messages of the bundled example day after its day
// marker; stream B has one component amount changed (same length) on five
// of the days. cmp -l reads both files whole and lists the few differing
// bytes: the floor of reading and comparing the two. Both programs run as
// child processes, best of five runs each, taken in turns; the peak
// resident set of scanhost diff comes from wait4. The last lines print
//   scanhost diff throughput / cmp -l throughput: X
//   scanhost diff peak / one stream: Y
//
//   bench_diff [SCANHOST]   (default: the one of this build)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/replay.h"

namespace {

constexpr int kDays = 200;
constexpr int kChangedDays[] = {10, 50, 100, 150, 190};
constexpr int kRuns = 5;
constexpr double kMb = 1e6;
// A component amount of the example day and its changed form, of one length.
constexpr const char* kAmount = "\"     300\"";
constexpr const char* kChangedAmount = "\"     301\"";

struct RunResult {
  bool ok = false;
  int exit_code = -1;
  double seconds = 0;
  double peak_bytes = 0;
};

// Runs argv with its standard output to out_path.
RunResult Run(const std::vector<std::string>& argv, const std::string& out_path) {
  RunResult result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.exit_code = WEXITSTATUS(status);
  result.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux gives KB
  result.ok = true;
  return result;
}

bool MakePair(const std::string& day_path, const std::string& a_path, const std::string& b_path,
              size_t* bytes) {
  std::ifstream day_file(day_path, std::ios::binary);
  std::stringstream day_bytes;
  day_bytes << day_file.rdbuf();
  const std::string day = day_bytes.str();
  if (day.empty() || day.find(kAmount) == std::string::npos) return false;
  std::string changed_day = day;
  changed_day.replace(changed_day.find(kAmount), std::strlen(kAmount), kChangedAmount);

  std::ofstream a(a_path, std::ios::binary), b(b_path, std::ios::binary);
  host::CalendarDay date{2026, 1, 1};
  *bytes = 0;
  for (int k = 0; k < kDays; ++k, date = host::NextDay(date)) {
    const std::string marker = host::DayMarkerLine(date);
    bool changed = false;
    for (int c : kChangedDays) changed = changed || c == k;
    a << marker << day;
    b << marker << (changed ? changed_day : day);
    *bytes += marker.size() + day.size();
  }
  return a.good() && b.good();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scanhost = argc > 1 ? argv[1] : VONMAR_SCANHOST_PATH;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vonmar-bench-diff-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string a = (dir / "a.jsonl").string(), b = (dir / "b.jsonl").string();
  size_t bytes = 0;
  if (!MakePair(std::string(VONMAR_EXAMPLES_DIR) + "/expected/day.jsonl", a, b, &bytes)) {
    std::fprintf(stderr, "cannot write the pair in %s\n", dir.c_str());
    std::filesystem::remove_all(dir);
    return 1;
  }
  RunResult best_cmp, best_diff;
  int failed = 0;
  for (int run = 0; run < kRuns; ++run) {
    // Into a file: cmp writing to /dev/null stops at the first difference.
    const RunResult cmp = Run({"cmp", "-l", a, b}, (dir / "cmp.txt").string());
    const RunResult diff = Run({scanhost, "diff", a, b}, (dir / "summary.txt").string());
    // cmp -l: 1 for a pair that differs; scanhost diff: 1 likewise.
    if (!cmp.ok || cmp.exit_code != 1 || !diff.ok || diff.exit_code != 1) {
      ++failed;
      continue;
    }
    if (!best_cmp.ok || cmp.seconds < best_cmp.seconds) best_cmp = cmp;
    if (!best_diff.ok || diff.seconds < best_diff.seconds) best_diff = diff;
    best_diff.peak_bytes = std::max(best_diff.peak_bytes, diff.peak_bytes);
  }
  std::ifstream summary(dir / "summary.txt");
  std::string line, last;
  while (std::getline(summary, line)) last = line;
  std::filesystem::remove_all(dir);
  if (failed > 0 || !best_cmp.ok || !best_diff.ok) {
    std::fprintf(stderr, "a run failed (%d of %d)\n", failed, kRuns);
    return 1;
  }
  const std::string expected = std::to_string(std::size(kChangedDays)) + " differences";
  if (last.size() < expected.size() ||
      last.compare(last.size() - expected.size(), expected.size(), expected) != 0) {
    std::fprintf(stderr, "scanhost diff found something else: %s\n", last.c_str());
    return 1;
  }
  std::printf("pair: 2 x %.1f MB, %zu values changed; %s\n", bytes / kMb, std::size(kChangedDays),
              last.c_str());
  std::printf("cmp -l          %.3f s  (%.0f MB/s, best of %d)\n", best_cmp.seconds,
              2 * bytes / kMb / best_cmp.seconds, kRuns);
  std::printf("scanhost diff   %.3f s  (%.0f MB/s, best of %d), peak %.1f MB\n", best_diff.seconds,
              2 * bytes / kMb / best_diff.seconds, kRuns, best_diff.peak_bytes / kMb);
  std::printf("scanhost diff throughput / cmp -l throughput: %.2f\n",
              best_cmp.seconds / best_diff.seconds);
  std::printf("scanhost diff peak / one stream: %.2f\n", best_diff.peak_bytes / bytes);
  return 0;
}
