# The shell's lock and file utilities.
add_library(saltrun_shell_util STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PimMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PmFile.cpp
)
target_link_libraries(saltrun_shell_util PUBLIC saltrun_platform_core)
