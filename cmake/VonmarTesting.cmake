# One-line helpers for tests, benchmarks, fuzz targets and wine checks.
include_guard(GLOBAL)

include(${CMAKE_CURRENT_LIST_DIR}/VonmarTestLibraries.cmake)
vonmar_find_gtest()

# vonmar_add_gtest(name SOURCES a.cc b.cc LIBS x y LABELS unit [WORKING_DIRECTORY d])
function(vonmar_add_gtest name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vonmar_test_support GTest::gtest GTest::gtest_main vonmar_warnings)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
  vonmar_emulated_test_environment(${name})
endfunction()

# vonmar_emulated_test_environment(test...): a cross build's tests run through
# its toolchain's emulator; under wine they share this build's own prefix.
# Tests that state Linux behaviour (a '/' in the paths they expect, the C
# runtime's copy of the environment, the stand-in's answers where wine's
# kernel32 gives others) are left out there until they state both.
set(VONMAR_WINDOWS_SKIPPED_TESTS
    AbsolutePath.PutsTheWorkingDirectoryBeforeARelativePath
    Environment.SetAndUnset
    HostExecutable.IsThisTestProgram
    ProfileFile.LooksUpTheFileAsItWasWhenOpened
    ProfileString.BehavesAsKernel32
    CrossMarket.FundsPairWithTheirRecordBlocks
    CrossMarket.TheFileIsReadAgainEveryPass
    RecordedAnalyzerTest.ReleaseFreesTheObjectBeforeUninitialisingItsHandle
    DayReport.HandlerMessagesProveNothingOfAFileWithALine
    DayReport.TheTableFitsItsWidth)
function(vonmar_emulated_test_environment)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND WIN32)
    list(JOIN VONMAR_WINDOWS_SKIPPED_TESTS ":" skipped)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
                 "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;GTEST_FILTER=-${skipped}")
  endif()
endfunction()

# vonmar_add_wine_test(name COMMAND cmd args...): added only when a Windows
# build is known (VONMAR_WIN32_BUILD_DIR). Run Windows programs inside the
# command through tools/wine_run.sh; @WIN32@ is replaced by the build dir.
function(vonmar_add_wine_test name)
  cmake_parse_arguments(T "" "" "COMMAND" ${ARGN})
  if(NOT VONMAR_WIN32_BUILD_DIR)
    return()
  endif()
  string(REPLACE "@WIN32@" "${VONMAR_WIN32_BUILD_DIR}" cmd "${T_COMMAND}")
  add_test(NAME ${name} COMMAND ${cmd})
  set_tests_properties(${name} PROPERTIES LABELS "wine" TIMEOUT 600
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
endfunction()

# vonmar_program_path(var target): the path a test script or a test program
# runs <target> by. Natively the program itself; in a cross build with an
# emulator (CMAKE_CROSSCOMPILING_EMULATOR) a small script in emulated/ that
# runs it through the emulator, since the machine may not start foreign
# programs on its own.
function(vonmar_program_path var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(wrapper ${CMAKE_BINARY_DIR}/emulated/${target})
  get_property(done GLOBAL PROPERTY vonmar_emulated_${target})
  if(NOT done)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
    file(GENERATE OUTPUT ${wrapper}
      CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY vonmar_emulated_${target} TRUE)
  endif()
  set(${var} ${wrapper} PARENT_SCOPE)
endfunction()
