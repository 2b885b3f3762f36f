#include "host/config_encoding.h"

#include <algorithm>

#include "platform/platform.h"

namespace host {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool HasNonAscii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

const char* ConfigEncodingName(ConfigEncoding encoding) {
  switch (encoding) {
    case ConfigEncoding::kAuto:
      return "auto";
    case ConfigEncoding::kGbk:
      return "gbk";
    case ConfigEncoding::kUtf8:
      return "utf8";
  }
  return "?";
}

ConfigEncoding DetectConfigEncoding(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) return ConfigEncoding::kUtf8;
  if (HasNonAscii(bytes) && platform::IsValidUtf8(bytes)) return ConfigEncoding::kUtf8;
  return ConfigEncoding::kGbk;
}

ConfigText ConfigTextToGbk(std::string_view bytes, ConfigEncoding requested) {
  ConfigText result;
  result.read_as = requested == ConfigEncoding::kAuto ? DetectConfigEncoding(bytes) : requested;
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  if (result.read_as == ConfigEncoding::kGbk) {
    result.gbk.assign(bytes.data(), bytes.size());
    return result;
  }
  result.gbk = platform::Utf8ToGbk(bytes);
  const auto questions = [](std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '?'));
  };
  result.unmapped = std::max(0, questions(result.gbk) - questions(bytes));
  return result;
}

}  // namespace host
