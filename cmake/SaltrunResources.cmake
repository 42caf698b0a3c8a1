# saltrun_add_resources(<target> [STRINGS <table>] [RESOURCE <TYPE> <ID> <FILE>]...
#                       [DEPENDS <targets or files>...] [INLINE_LIMIT <bytes>])
# Compiles the string table and the resources into <target> (an executable;
# call it once per executable), where plat::findResource and plat::loadString
# find them. Relative files are taken from the calling folder. Inputs may be
# made by other custom commands; name their targets in DEPENDS so that they
# are built first. The target is rebuilt when any input changes.
function(saltrun_add_resources target)
  cmake_parse_arguments(R "" "STRINGS;INLINE_LIMIT" "RESOURCE;DEPENDS" ${ARGN})
  if(R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "saltrun_add_resources(${target}): unexpected ${R_UNPARSED_ARGUMENTS}")
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(arguments --output ${output})
  set(inputs)
  if(R_STRINGS)
    get_filename_component(table ${R_STRINGS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND arguments --strings ${table})
    list(APPEND inputs ${table})
  endif()
  if(R_INLINE_LIMIT)
    list(APPEND arguments --inline-limit ${R_INLINE_LIMIT})
  endif()
  list(LENGTH R_RESOURCE count)
  math(EXPR leftover "${count} % 3")
  if(leftover)
    message(FATAL_ERROR "saltrun_add_resources(${target}): RESOURCE takes <TYPE> <ID> <FILE>")
  endif()
  set(index 0)
  while(index LESS count)
    math(EXPR idIndex "${index} + 1")
    math(EXPR fileIndex "${index} + 2")
    list(GET R_RESOURCE ${index} type)
    list(GET R_RESOURCE ${idIndex} id)
    list(GET R_RESOURCE ${fileIndex} file)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND arguments --resource ${type} ${id} ${file})
    list(APPEND inputs ${file})
    math(EXPR index "${index} + 3")
  endwhile()
  set(targets)
  foreach(dependency ${R_DEPENDS})
    if(TARGET ${dependency})
      list(APPEND targets ${dependency})
    else()
      get_filename_component(dependency ${dependency} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND inputs ${dependency})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND saltrun-embed ${arguments}
    DEPENDS saltrun-embed ${inputs} ${targets}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # Its registration is a file-local object of a fixed name, as in the
  # program's other generated or hand-written registrations.
  set_source_files_properties(${output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  if(targets)
    add_dependencies(${target} ${targets})
  endif()
endfunction()
