# The game's sound set, included by game/CMakeLists.txt; needs the sound area.
if(NOT TARGET saltrun_sound)
  return()
endif()
add_library(saltrun_game_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/SoundWrapper.cpp)
target_link_libraries(saltrun_game_sound PUBLIC saltrun_sound)
