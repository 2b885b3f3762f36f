// Text forms and text parsing behind the packer's conversions between a
// Put operation and a column of another type (docs/message-format.md has
// the table). Locale-independent, so both platforms give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msgkit {

// The largest scale honoured by "%.*f"; a larger scale counts as this one,
// a negative scale as 0. 30 places already exceed a double's precision.
constexpr int kMaxScale = 30;

// Room that FormatFixed may need: sign, 309 integer digits of the largest
// double, point, kMaxScale places.
constexpr size_t kFixedTextRoom = 1 + 309 + 1 + kMaxScale + 8;

// Decimal text of value ("%d"); buf needs 12 bytes. Returns the length.
size_t FormatInteger(int32_t value, char* buf);

// value as "%.*f" with scale places in the C locale (correctly rounded;
// "inf", "-inf", "nan" for those); buf needs kFixedTextRoom bytes.
size_t FormatFixed(double value, int scale, char* buf);

// Like atoi over text[0, size) (stopping at a zero byte): leading white
// space, an optional sign, decimal digits; no digits gives 0. Beyond the
// 32-bit range the result saturates at INT32_MIN / INT32_MAX.
int32_t ParseInteger(const char* text, size_t size);

// Like atof over text[0, size) (stopping at a zero byte): leading white
// space, an optional sign, then a decimal or "0x" hexadecimal number with
// an optional exponent, or "inf"/"infinity"/"nan"; nothing parsable gives
// 0. Too large gives +-HUGE_VAL, too small +-0.
double ParseNumber(const char* text, size_t size);

}  // namespace msgkit
