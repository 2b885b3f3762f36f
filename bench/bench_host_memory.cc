// Peak memory of scanhost over a generated day of 800 ETF files of about
// 20 KB (section files only, v21 files only, and a mix), against the day's
// bytes. Each day runs in its own scanhost process for three passes, JSON
// lines and log lines to /dev/null; its peak resident set comes from
// wait4. The budget is twice the day's bytes plus 8 MB (the program, the
// module and their libraries), and the last lines print
//   scanhost peak / (2 x day bytes + 8 MB), <kind>: X
// which stays at most 1.
//
//   bench_host_memory [SCANHOST]   (default: the one of this build)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/generated_day.h"

namespace {

constexpr int kFiles = 800;
constexpr const char* kPasses = "3";
constexpr double kMb = 1024.0 * 1024.0;
constexpr double kFixedBudgetBytes = 8 * kMb;  // program, module and libraries

// Runs scanhost on the day; its peak resident set in bytes, or -1.
double PeakOfRun(const std::string& scanhost, const bench_support::GeneratedDay& day) {
  const std::string ini = (day.dir / "scanhost.ini").string();
  std::FILE* file = std::fopen(ini.c_str(), "wb");
  if (file == nullptr) return -1;
  const std::string text = bench_support::HostIniOf(day);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return -1;

  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::freopen("/dev/null", "w", stderr);
    execl(scanhost.c_str(), scanhost.c_str(), "--config", ini.c_str(), "--passes", kPasses, "--out",
          "/dev/null", "--log", "/dev/null", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed on the %s day (status %d)\n", scanhost.c_str(), day.dir.c_str(),
                 status);
    return -1;
  }
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux gives KB
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scanhost = argc > 1 ? argv[1] : VONMAR_SCANHOST_PATH;
  const bench_support::DayLayout layouts[] = {bench_support::DayLayout::kSectionFiles,
                                              bench_support::DayLayout::kV21Files,
                                              bench_support::DayLayout::kMixed};
  std::vector<std::string> ratios;
  int failed = 0;
  for (bench_support::DayLayout layout : layouts) {
    bench_support::GeneratedDay day;
    bench_support::MakeDay(layout, kFiles, &day);
    const double peak = PeakOfRun(scanhost, day);
    std::filesystem::remove_all(day.dir);
    if (peak < 0) {
      ++failed;
      continue;
    }
    const double bytes = static_cast<double>(day.bytes);
    std::printf("%-14s day %7.2f MB  peak %7.2f MB  peak / day bytes %5.2f\n",
                bench_support::DayLayoutName(layout), bytes / kMb, peak / kMb, peak / bytes);
    char line[128];
    std::snprintf(line, sizeof line, "scanhost peak / (2 x day bytes + 8 MB), %s: %.2f",
                  bench_support::DayLayoutName(layout), peak / (2 * bytes + kFixedBudgetBytes));
    ratios.push_back(line);
  }
  for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  return failed == 0 ? 0 : 1;
}
