// Fuzz target: scanhost diff over two arbitrary streams. The input is
// stream A, a NUL byte, then stream B (no NUL: B is empty). Whatever the
// bytes, a stream compared with itself has no difference, and two streams
// found equal one way round are equal the other way round too; a break of
// either aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/stream_diff.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

host::DiffReport Diff(std::string_view a, std::string_view b) {
  host::StreamDiff diff([](const host::Difference& difference) {
    // Every difference must render both ways without throwing.
    (void)difference.ToText();
    (void)difference.ToJson();
  });
  host::MemoryLines b_lines(b);
  return diff.Run(host::DiffInput{"A", a}, &b_lines, "B");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string_view a = bytes.substr(0, split);
  const std::string_view b =
      split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);

  const host::DiffReport self = Diff(a, a);
  Require(self.outcome == host::DiffOutcome::kEqual ||
          self.outcome == host::DiffOutcome::kBadInput);
  if (self.outcome == host::DiffOutcome::kEqual) Require(self.differences == 0);

  const host::DiffReport forward = Diff(a, b);
  const host::DiffReport backward = Diff(b, a);
  if (forward.outcome == host::DiffOutcome::kEqual) {
    Require(backward.outcome == host::DiffOutcome::kEqual);
  }
  return 0;
}
