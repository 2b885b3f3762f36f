// Pieces the Linux and the Windows implementations of platform.h share.
//
// Only platform/ includes this. Everything here is pure (no system calls)
// except DecodeGbkPair and GbkConverterOpened, which each platform
// implements with its own code page converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/bytes.h"

namespace platform::internal {

// Returned by the decoders when the input holds no character.
constexpr uint32_t kNoCodePoint = 0xFFFFFFFFu;

// The private use area: Windows maps GBK's user-defined codes into it, the
// Linux converter does not, so both builds treat it as having no GBK code.
constexpr uint32_t kPrivateUseFirst = 0xE000;
constexpr uint32_t kPrivateUseLast = 0xF8FF;

inline bool IsPrivateUse(uint32_t cp) { return cp >= kPrivateUseFirst && cp <= kPrivateUseLast; }

// GBK two-byte codes: lead 0x81..0xFE, trail 0x40..0xFE without 0x7F.
using text::IsGbkLead;
using text::IsGbkTrail;

// The time PinClockForTesting fixed, if any, into *out.
bool PinnedTime(LocalTime* out);

// Hands ms to the hook SetSleepHookForTesting set; false when none is set.
bool RunSleepHook(int ms);

// Takes one UTF-8 sequence off the front of *text. Returns its code point,
// or kNoCodePoint after removing one maximal ill-formed subpart (at least
// one byte), so every malformed stretch costs exactly one result. *text
// must not be empty.
uint32_t TakeUtf8(std::string_view* text);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUtf8(uint32_t cp, std::string* out);

// The Unicode character of the GBK pair (lead, trail), or kNoCodePoint when
// the platform's code page 936 converter has none. Implemented per platform.
uint32_t DecodeGbkPair(unsigned char lead, unsigned char trail);

// Whether the platform's code page 936 converter is there to use; false with
// *problem saying why and what to install. Implemented per platform.
bool GbkConverterOpened(std::string* problem);

// The value of the clock shift variable: an optional sign and decimal digits,
// blanks around allowed. Absent, malformed or beyond kMaxClockShiftSeconds
// gives 0 (the real clock).
int64_t ParseClockShift(const char* text);

// 200 years: covers every date IsConvertibleDate accepts from any present-day
// clock, and keeps the shifted clock after 1601, where Windows' FILETIME starts.
constexpr int64_t kMaxClockShiftSeconds = int64_t{200} * 366 * 86400;

// Dates a host may replay: real Gregorian dates of the years 1900..2199.
constexpr int kFirstReplayYear = 1900;
constexpr int kLastReplayYear = 2199;
bool IsConvertibleDate(int year, int month, int day);

// Files, per platform. The descriptor of path opened for reading, or -1
// with *error set: what is not a regular file is refused without waiting on
// it (EISDIR for a folder, ENXIO for the rest). *size is its size; when
// stamp is not null, *stamp is the opened file's stamp as StatFile gives it
// (left alone when the open fails).
int OpenRegularDescriptor(const char* path, int* error, int64_t* size, FileStamp* stamp = nullptr);
// Reads at most size bytes: their count, 0 at the end, -1 with *error set.
int64_t ReadDescriptor(int fd, char* buffer, size_t size, int* error);
// The descriptor as a stdio stream, or null with *error set (then closed).
std::FILE* DescriptorStream(int fd, int* error);
void CloseDescriptor(int fd);

}  // namespace platform::internal
