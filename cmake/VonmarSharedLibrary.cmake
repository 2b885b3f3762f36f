# The one recipe of the project's shared libraries (msgkit, the analyzer and
# the module).
#
# vonmar_shared_library_exports(target DEF file.def [IMPORT_DEF file.def])
# Windows: the exports are those of DEF under their undecorated names
# (--kill-at), the DLL is named target.dll without a "lib" prefix; with
# IMPORT_DEF, the import library the linker writes (which lists the
# undecorated names, not found by callers' decorated references) is
# replaced by one made from IMPORT_DEF, which maps the decorated names to
# the undecorated exports. Linux: every symbol must be resolved at link
# time (--no-undefined).
include_guard(GLOBAL)

function(vonmar_shared_library_exports target)
  cmake_parse_arguments(L "" "DEF;IMPORT_DEF" "" ${ARGN})
  if(WIN32)
    target_sources(${target} PRIVATE ${L_DEF})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    if(L_IMPORT_DEF)
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} -k -d ${L_IMPORT_DEF} -l $<TARGET_LINKER_FILE:${target}>
        VERBATIM)
    endif()
  else()
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
