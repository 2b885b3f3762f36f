// One fixed message built through the library's exports, the same on every
// platform: a component-style message whose "busi_data" holds a nested
// record set with every type letter, conversions and a GBK text.
#pragma once

#include <string>

namespace msgkit_golden {

// The encoded bytes, or an empty string when an object cannot be created.
std::string BuildGoldenMessage();

// Lower-case hex of bytes, two digits a byte, no separators.
std::string Hex(const std::string& bytes);

}  // namespace msgkit_golden
