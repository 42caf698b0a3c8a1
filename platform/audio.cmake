# Wave-out: the software mixer, its SDL2 device and the headless null device.
add_library(saltrun_platform_audio STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/mixer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/mix_kernel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sdl/sdl_audio.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/headless/null_audio.cpp)
target_link_libraries(saltrun_platform_audio PUBLIC saltrun_platform_core PRIVATE PkgConfig::SDL2 Threads::Threads)
saltrun_hot_sources(audio/mix_kernel.cpp)
