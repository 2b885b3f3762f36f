// The text treatments of the PCF reader. Every Store function writes at
// most size-1 bytes and a terminator into field.
#pragma once

#include <cstddef>
#include <string_view>

namespace pcf {

// Header values are taken at most this long before they are trimmed or
// converted (the reader's working area).
constexpr size_t kValueBytes = 63;

// The first kValueBytes bytes of text, without leading and trailing spaces
// (0x20 only), cut to size-1 bytes.
void StoreTrimmed(char* field, size_t size, std::string_view text);

// The first kValueBytes bytes of the UTF-8 text, cut back to a whole
// character, converted to GBK (code page 936), trimmed of spaces and cut to
// the last whole GBK character within size-1 bytes.
void StoreConverted(char* field, size_t size, std::string_view utf8);

// The first size-1 bytes of text, as they stand.
void StoreAsIs(char* field, size_t size, std::string_view text);

// The type digit of a PCF entry's type code: '<'..'B' give '1'..'7', 'E'
// gives '8'; 0 for any other code.
char TypeDigit(char type_code);

}  // namespace pcf
