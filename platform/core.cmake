# The platform core: backend selection, clock, kernel objects, registry,
# files and paths, module resources, memory status, process creation.
add_library(saltrun_platform_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unicode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/steady_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/lock_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/virtual_clock.cpp
)
target_link_libraries(saltrun_platform_core PUBLIC Threads::Threads)
