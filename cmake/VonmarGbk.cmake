# The module's texts are GBK by contract; its sources are UTF-8.
#
#   vonmar_gbk_sources(<target> [SOURCES <file>...])
#
# compiles, instead of each C/C++ source of <target> (or of just the SOURCES
# named, for a test that builds module sources beside its own), a copy written at build
# time by tools/gbk/gbk_literals.py: every string or character literal with
# non-ASCII characters holds their GBK bytes as escapes, and a #line keeps
# diagnostics on the original file and line. gcc, mingw and clang take the
# copies as they are, with no charset option. A header the sources include
# from this tree must hold no non-ASCII literal (the build stops if one does).
# Call it once per module library, anywhere in the folder's CMakeLists.txt:
# the sources are taken when the folder is done, so later target_sources()
# count too. Tests stay UTF-8 and convert on their own.
include_guard(GLOBAL)

find_package(Python3 3.7 REQUIRED COMPONENTS Interpreter)
set(VONMAR_GBK_CONVERTER ${PROJECT_SOURCE_DIR}/tools/gbk/gbk_literals.py)

function(vonmar_gbk_sources target)
  cmake_parse_arguments(G "" "" "SOURCES" ${ARGN})
  if(NOT TARGET ${target})
    message(FATAL_ERROR "vonmar_gbk_sources: no target '${target}'")
  endif()
  set(only "")
  foreach(source IN LISTS G_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE source)
    list(APPEND only ${source})
  endforeach()
  # A deferred call reads its arguments when it runs: pass the values.
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _vonmar_gbk_convert [[${target}]] [[${only}]])")
endfunction()

# `only`: absolute paths of the sources to convert; empty converts them all.
function(_vonmar_gbk_convert target only)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(converted "")
  foreach(source IN LISTS sources)
    # Generator expressions, headers, .def files and generated files stay.
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cc|cpp|cxx|c)$")
      list(APPEND converted ${source})
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE input)
    get_source_file_property(generated ${input} GENERATED)
    if(generated OR (only AND NOT input IN_LIST only))
      list(APPEND converted ${source})
      continue()
    endif()
    cmake_path(RELATIVE_PATH input BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/gbk/${target}/${relative})
    add_custom_command(
      OUTPUT ${output}
      COMMAND Python3::Interpreter ${VONMAR_GBK_CONVERTER} --root ${PROJECT_SOURCE_DIR}
              ${input} ${output} --depfile ${output}.d
      DEPENDS ${input} ${VONMAR_GBK_CONVERTER}
      DEPFILE ${output}.d
      COMMENT "GBK literals of ${relative}"
      VERBATIM)
    list(APPEND converted ${output})
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${converted})
endfunction()
