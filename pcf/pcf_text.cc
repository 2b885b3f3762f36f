#include "pcf/pcf_text.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "text/bytes.h"
#include "text/gbk.h"
#include "text/text_copy.h"

namespace pcf {
namespace {

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The longest prefix of text within limit bytes that does not end inside a
// UTF-8 sequence. A sequence is at most four bytes; where more continuation
// bytes than that precede the cut the text is not UTF-8 there, and the cut
// stays at limit.
std::string_view Utf8Prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && limit - cut < 4 && IsUtf8Continuation(static_cast<unsigned char>(text[cut])))
    --cut;
  if (IsUtf8Continuation(static_cast<unsigned char>(text[cut]))) cut = limit;
  return text.substr(0, cut);
}

}  // namespace

void StoreTrimmed(char* field, size_t size, std::string_view text) {
  fileutil::CopyText(field, size, text::TrimSpaces(text.substr(0, kValueBytes)));
}

void StoreConverted(char* field, size_t size, std::string_view utf8) {
  if (size == 0) return;
  const std::string gbk = platform::Utf8ToGbk(Utf8Prefix(utf8, kValueBytes));
  fileutil::CopyText(field, size, text::WholeCharacters(text::TrimSpaces(gbk), size - 1));
}

void StoreAsIs(char* field, size_t size, std::string_view text) {
  fileutil::CopyText(field, size, text);
}

char TypeDigit(char type_code) {
  if (type_code >= '<' && type_code <= 'B') return static_cast<char>(type_code - 11);
  if (type_code == 'E') return '8';
  return 0;
}

}  // namespace pcf
