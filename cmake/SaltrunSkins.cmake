# saltrun_skin_container(<NAME> MANIFEST <file> PICTURES <dir> OUTPUT <file>
#                        [DEPENDS <files or targets...>])
#
# Builds one skin container with saltrun-skintool. MANIFEST is relative to the
# calling folder, OUTPUT to its build folder. The pictures the manifest names
# are tracked through a depfile the tool writes, so editing one rebuilds the
# container; DEPENDS adds whatever produces them (e.g. the target rendering
# the PNGs), which the first build needs for ordering.
#
# Each container gets the target saltrun_skin_<NAME>; all of them hang under
# the one target `saltrun_skins`, which this function creates on first use.
# Programs embed the outputs with saltrun_add_resources(... DEPENDS saltrun_skins).
function(saltrun_skin_container name)
  cmake_parse_arguments(S "" "MANIFEST;PICTURES;OUTPUT" "DEPENDS" ${ARGN})
  if(NOT S_MANIFEST OR NOT S_PICTURES OR NOT S_OUTPUT)
    message(FATAL_ERROR "saltrun_skin_container(${name}): MANIFEST, PICTURES and OUTPUT are required")
  endif()
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "saltrun_skin_container(${name}): unexpected arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(manifest "${S_MANIFEST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(pictures "${S_PICTURES}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${S_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(output_directory "${output}" DIRECTORY)

  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_directory}"
    COMMAND saltrun-skintool --manifest "${manifest}" --pictures "${pictures}"
            --output "${output}" --depfile "${output}.d"
    DEPENDS saltrun-skintool "${manifest}" ${S_DEPENDS}
    DEPFILE "${output}.d"
    COMMENT "Building skin container ${name}"
    VERBATIM)
  add_custom_target(saltrun_skin_${name} ALL DEPENDS "${output}")
  if(NOT TARGET saltrun_skins)
    add_custom_target(saltrun_skins ALL)
  endif()
  add_dependencies(saltrun_skins saltrun_skin_${name})
endfunction()
