# saltrun_graphics_skin: PimSkinStore, the skin container loader.
if(NOT TARGET saltrun_graphics_raster)
  return()
endif()
add_library(saltrun_graphics_skin STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/PimSkinStore.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PimSkinStoreResource.cpp)
target_link_libraries(saltrun_graphics_skin PUBLIC saltrun_graphics_raster ZLIB::ZLIB)
# The resource overload needs plat::findResource; programs that only load
# bytes never pull that object file in.
if(TARGET saltrun_platform)
  target_link_libraries(saltrun_graphics_skin PUBLIC saltrun_platform)
endif()
