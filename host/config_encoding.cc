/*
 * Turns raw configuration bytes into GBK text and collects notes on how they were read.
 * ConfigTextToGbk drives the rest: it settles the encoding, notes an automatic choice, drops a
 * byte order mark, converts, and last scans the result for stray CRs. The functions share no
 * state; everything learnt travels in the returned ConfigText.
 */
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

// Why kAuto read a file holding non-ASCII bytes as it did.
std::string ChoiceNote(std::string_view bytes, ConfigEncoding read_as) {
  if (read_as == ConfigEncoding::kGbk) {
    return "not pure ASCII and not valid UTF-8: read as GBK (--config-encoding utf8 converts it "
           "from UTF-8)";
  }
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    return "starts with a UTF-8 byte order mark: read as UTF-8 and converted to GBK";
  }
  return "not pure ASCII and valid UTF-8: read as UTF-8 and converted to GBK "
         "(--config-encoding gbk keeps the bytes as they are)";
}

// A note on CRs not followed by LF, which end no line, or "".
std::string BareCarriageReturnNote(std::string_view text) {
  int count = 0;
  int first_line = 0;
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
    } else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      if (count++ == 0) first_line = line;
    }
  }
  if (count == 0) return std::string();
  return "line " + std::to_string(first_line) + ": " + std::to_string(count) +
         " line end(s) of CR alone; only LF and CR LF end a line, so the text up to the next LF "
         "is read as one line (save the file with LF or CR LF line ends)";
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
  // Pure ASCII falls through to GBK, where the bytes pass unchanged and no note is due.
  if (HasNonAscii(bytes) && platform::IsValidUtf8(bytes)) return ConfigEncoding::kUtf8;
  return ConfigEncoding::kGbk;
}

ConfigText ConfigTextToGbk(std::string_view bytes, ConfigEncoding requested) {
  ConfigText result;
  result.read_as = requested == ConfigEncoding::kAuto ? DetectConfigEncoding(bytes) : requested;
  if (requested == ConfigEncoding::kAuto && HasNonAscii(bytes)) {
    result.notes.push_back(ChoiceNote(bytes, result.read_as));
  }
  // Stripped only now, because detection and ChoiceNote both look for the mark. It also goes when
  // GBK was requested.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  if (result.read_as == ConfigEncoding::kGbk) {
    result.gbk.assign(bytes.data(), bytes.size());
  } else {
    result.gbk = platform::Utf8ToGbk(bytes);
    const auto questions = [](std::string_view text) {
      return static_cast<int>(std::count(text.begin(), text.end(), '?'));
    };
    // Question marks the file already held are not failures: 2 in the input and 3 in the output
    // give 1.
    result.unmapped = std::max(0, questions(result.gbk) - questions(bytes));
  }
  if (result.unmapped > 0) {
    result.notes.push_back(std::to_string(result.unmapped) +
                           " character(s) of this UTF-8 file have no GBK code and became '?'");
  }
  // Scanning GBK bytes is sound here, as CR and LF are never GBK trail bytes.
  const std::string cr_note = BareCarriageReturnNote(result.gbk);
  if (!cr_note.empty()) result.notes.push_back(cr_note);
  return result;
}

}  // namespace host
