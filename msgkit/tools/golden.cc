// msgkit_golden: writes the hex of the fixed golden message and a newline
// to standard output; exit 1 when the message cannot be built. The Linux
// and Windows builds must print the same line.
#include <cstdio>

#include "msgkit/tools/golden_message.h"

int main() {
  const std::string encoded = msgkit_golden::BuildGoldenMessage();
  if (encoded.empty()) {
    std::fprintf(stderr, "msgkit_golden: the message could not be built\n");
    return 1;
  }
  std::printf("%s\n", msgkit_golden::Hex(encoded).c_str());
  return 0;
}
