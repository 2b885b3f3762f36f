// Byte-level rules shared by every reader of the module's 8-bit texts.
// The texts are GBK (code page 936): a double-byte character is a lead byte
// 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F.
#pragma once

namespace text {

inline constexpr bool IsGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline constexpr bool IsGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace text
