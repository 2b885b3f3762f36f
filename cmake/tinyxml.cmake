# TinyXML 2.6.2 as Debian ships it, behind one target: vonmar_tinyxml.
# Linux links Debian's libtinyxml-dev (found with pkg-config; the arm64 build
# links the arm64 package, libtinyxml-dev:arm64). The Windows
# build compiles Debian's patched source package (both CVE fixes applied),
# which .ci/install-deps unpacks into third_party/tinyxml-src, with the same
# three files and flags as Debian's own rules. So do the sanitizer and
# libFuzzer builds, with their instrumentation, so that ASan, UBSan and the
# fuzzers' coverage see inside the parser as well. All define TIXML_USE_STL.
if(TARGET vonmar_tinyxml)
  return()
endif()
set(VONMAR_TINYXML_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/tinyxml-src CACHE PATH
    "Debian's unpacked tinyxml source package, for the Windows build")
if(WIN32 OR VONMAR_SANITIZE OR VONMAR_LIBFUZZER)
  if(NOT EXISTS ${VONMAR_TINYXML_SOURCE_DIR}/tinyxmlparser.cpp)
    message(FATAL_ERROR "TinyXML source not found in ${VONMAR_TINYXML_SOURCE_DIR}: "
                        "run .ci/install-deps (it unpacks Debian's tinyxml source package)")
  endif()
  add_library(vonmar_tinyxml STATIC
    ${VONMAR_TINYXML_SOURCE_DIR}/tinyxml.cpp
    ${VONMAR_TINYXML_SOURCE_DIR}/tinyxmlparser.cpp
    ${VONMAR_TINYXML_SOURCE_DIR}/tinyxmlerror.cpp)
  target_compile_definitions(vonmar_tinyxml PUBLIC TIXML_USE_STL)
  target_compile_options(vonmar_tinyxml PRIVATE -O2 -Wno-unknown-pragmas)
  target_include_directories(vonmar_tinyxml SYSTEM PUBLIC ${VONMAR_TINYXML_SOURCE_DIR})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
  add_library(vonmar_tinyxml INTERFACE)
  target_link_libraries(vonmar_tinyxml INTERFACE PkgConfig::TINYXML)
  target_compile_definitions(vonmar_tinyxml INTERFACE TIXML_USE_STL)
endif()
