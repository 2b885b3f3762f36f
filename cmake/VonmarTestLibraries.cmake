# GoogleTest and Google Benchmark, behind their usual targets (GTest::gtest,
# GTest::gtest_main, benchmark::benchmark). A native build finds Debian's
# packages; a cross build compiles Debian's source packages, which
# .ci/install-deps unpacks into third_party/ (as for TinyXML), with the
# cross compiler and this build's flags.
include_guard(GLOBAL)

set(VONMAR_GOOGLETEST_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/googletest-src CACHE PATH
    "Debian's unpacked googletest source package, for cross builds")
set(VONMAR_BENCHMARK_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/benchmark-src CACHE PATH
    "Debian's unpacked benchmark source package, for cross builds")

function(_vonmar_source_package dir package)
  if(NOT EXISTS ${dir}/CMakeLists.txt)
    message(FATAL_ERROR "${package} source not found in ${dir}: run .ci/install-deps "
                        "(it unpacks Debian's ${package} source package), or configure "
                        "with -DVONMAR_TESTS=OFF -DVONMAR_BENCH=OFF")
  endif()
endfunction()

# vonmar_find_gtest(): GTest::gtest and GTest::gtest_main.
macro(vonmar_find_gtest)
  if(NOT TARGET GTest::gtest)
    if(CMAKE_CROSSCOMPILING)
      _vonmar_source_package(${VONMAR_GOOGLETEST_SOURCE_DIR} googletest)
      set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      add_subdirectory(${VONMAR_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/googletest
                       EXCLUDE_FROM_ALL SYSTEM)
    else()
      find_package(GTest REQUIRED)
    endif()
  endif()
endmacro()

# vonmar_find_benchmark(): benchmark::benchmark.
macro(vonmar_find_benchmark)
  if(NOT TARGET benchmark::benchmark)
    if(CMAKE_CROSSCOMPILING)
      _vonmar_source_package(${VONMAR_BENCHMARK_SOURCE_DIR} benchmark)
      set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
      set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
      set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
      set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
      set(BENCHMARK_INSTALL_DOCS OFF CACHE BOOL "" FORCE)
      # Debian's package reads no version from git: the release's own.
      set(GIT_VERSION 0.0.0)
      add_subdirectory(${VONMAR_BENCHMARK_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/benchmark
                       EXCLUDE_FROM_ALL SYSTEM)
    else()
      find_package(benchmark REQUIRED)
    endif()
  endif()
endmacro()
