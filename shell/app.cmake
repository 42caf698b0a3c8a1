# The application shell: PimApp, the window procedure, timers, rotation, and
# the program entry. Programs link saltrun_shell_main for main().
add_library(saltrun_shell_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PimApp.cpp
  ${PROJECT_SOURCE_DIR}/ui/PimCompositor.cpp ${PROJECT_SOURCE_DIR}/ui/PimComponent.cpp ${PROJECT_SOURCE_DIR}/ui/PimLayer.cpp ${PROJECT_SOURCE_DIR}/ui/PimComponentGroup.cpp ${PROJECT_SOURCE_DIR}/ui/PimRect.cpp)
target_link_libraries(saltrun_shell_app PUBLIC saltrun_platform_ui saltrun_platform_core)
# The shell owns the painter and opens the display through the graphics part,
# which in turn asks the shell whether the application is active.
# (The graphics area is configured after this one; the name resolves then.)
target_link_libraries(saltrun_shell_app PUBLIC saltrun_graphics_raster)

add_library(saltrun_shell_main STATIC ${CMAKE_CURRENT_LIST_DIR}/PimEntry.cpp)
target_compile_definitions(saltrun_shell_main PRIVATE SALTRUN_VERSION="${PROJECT_VERSION}")
target_link_libraries(saltrun_shell_main PUBLIC saltrun_shell_app)
