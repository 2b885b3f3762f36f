# One-line helpers for tests, benchmarks, fuzz targets and wine checks.
include_guard(GLOBAL)

find_package(GTest REQUIRED)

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
