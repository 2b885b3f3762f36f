// The least a reader of lines of '|'-separated fields does with a file's
// bytes, for the contract floors of the handlers that read such files.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace bench_support {

// One look at every byte for the line ends and field separators: the least
// a reader of lines of '|'-separated fields does with a file's bytes. With
// SSE2 16 bytes at a time, the marks counted in the register (a lane counts
// up to 255 blocks before the lanes are summed), so that nothing but the
// compares is paid per block; bytes has 16 bytes of room past size.
inline size_t CountLinesAndFields(const std::vector<char>& bytes, size_t size) {
  size_t marks = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i line_end = _mm_set1_epi8('\n');
  const __m128i bar = _mm_set1_epi8('|');
  const __m128i zero = _mm_setzero_si128();
  const size_t whole_blocks_end = size - size % 16;
  while (i < whole_blocks_end) {
    const size_t stop = std::min(whole_blocks_end, i + 255 * 16);
    __m128i counts = zero;
    for (; i < stop; i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
      const __m128i hits =
          _mm_or_si128(_mm_cmpeq_epi8(block, line_end), _mm_cmpeq_epi8(block, bar));
      counts = _mm_sub_epi8(counts, hits);  // a hit is -1
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    marks += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < size; ++i) marks += (bytes[i] == '\n') | (bytes[i] == '|');
  return marks;
}

// The file's bytes read into bytes (16 bytes of room are kept past them) and
// scanned once as above; the number of marks, 0 when it cannot be read.
inline size_t ReadAndScanLines(const char* path, std::vector<char>& bytes) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return 0;
  const size_t got = std::fread(bytes.data(), 1, bytes.size() - 16, in);
  std::fclose(in);
  return CountLinesAndFields(bytes, got);
}

}  // namespace bench_support
