# VONMAR_LIBFUZZER=ON (clang only): every library is built with libFuzzer's
# coverage instrumentation (-fsanitize=fuzzer-no-link), so the fuzzers see
# the branches inside the module, and the fuzz targets link libFuzzer
# (fuzz/CMakeLists.txt). Combine with VONMAR_SANITIZE=ON for ASan and UBSan.
# Only the fuzz targets are meant to be built so (target vonmar_fuzzers):
# the shared module and SDK leave the coverage hooks to the program.
include_guard(GLOBAL)

option(VONMAR_LIBFUZZER "Instrument for and link fuzz targets with libFuzzer (clang only)" OFF)
if(VONMAR_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VONMAR_LIBFUZZER needs clang (CMAKE_CXX_COMPILER=clang++), "
            "not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # The shared SDK links with no undefined symbol allowed, but its coverage
  # and sanitizer hooks are defined by the fuzz program that loads it (the
  # usual libFuzzer arrangement): allow them, after the library's own options.
  string(APPEND CMAKE_CXX_CREATE_SHARED_LIBRARY " -Wl,-z,undefs")
endif()
