# Networking: sockets, socket events, the epoll loop, the data link and HTTP
# GET. A library of its own, so that only the programs that talk to a network
# link libcurl.
find_package(CURL REQUIRED)
add_library(saltrun_platform_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/data_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/sockets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/route_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/http_get.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless/simulated_link.cpp
)
target_link_libraries(saltrun_platform_net PUBLIC saltrun_platform_core PRIVATE CURL::libcurl)
