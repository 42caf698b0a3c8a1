# Window, message queue, timers, the game display, input and system services:
# the shared queue, the SDL2 desktop window and its headless stand-in.
add_library(saltrun_platform_ui STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/window_queue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/window_remote.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display_common.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/input.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/system.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/headless/headless_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sdl/sdl_window.cpp)
target_link_libraries(saltrun_platform_ui PUBLIC saltrun_platform_core Threads::Threads
  PRIVATE PkgConfig::SDL2 PNG::PNG)
