// Turning the bytes of a configuration file into the GBK text the module
// expects.
//
// A GBK file passes through unchanged. A UTF-8 file (section names, keys,
// values and comments alike) is converted with platform::Utf8ToGbk, so that
// [ETF绝对价值] reaches the module as the same GBK bytes whichever encoding
// the user saved it in. Detection, for kAuto: a UTF-8 byte order mark, or
// bytes that are valid UTF-8 and contain at least one non-ASCII byte, mean
// UTF-8; anything else is GBK (pure ASCII is the same in both). A short GBK
// text can happen to be valid UTF-8; --config-encoding gbk settles it.
//
// What the user should hear about the reading comes as notes, one line of
// English each without the file name: the encoding kAuto chose for a file
// that is not pure ASCII, characters that became '?', and line ends of CR
// alone (only LF and CR LF end lines, so such a file reads as one line).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class ConfigEncoding { kAuto, kGbk, kUtf8 };

// "auto", "gbk", "utf8".
const char* ConfigEncodingName(ConfigEncoding encoding);

// kGbk or kUtf8, never kAuto.
ConfigEncoding DetectConfigEncoding(std::string_view bytes);

struct ConfigText {
  std::string gbk;                                // no byte order mark
  ConfigEncoding read_as = ConfigEncoding::kGbk;  // what the bytes were taken as
  int unmapped = 0;  // characters that became '?' (no GBK code, malformed UTF-8)
  std::vector<std::string> notes;
};

// Converts per `requested` (kAuto detects). Never fails.
ConfigText ConfigTextToGbk(std::string_view bytes, ConfigEncoding requested);

}  // namespace host
