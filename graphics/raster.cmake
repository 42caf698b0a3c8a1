# Bitmaps, raster primitives and the painters.
add_library(saltrun_graphics_raster STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PimBitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimFrameBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimRaster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimRasterKernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimRasterShapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimScale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimPainterDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimPainterText.cpp
)
saltrun_hot_sources(
  ${CMAKE_CURRENT_LIST_DIR}/PimRaster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimRasterKernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimRasterShapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimScale.cpp
)
# The display painter asks the shell whether the application is active, and
# the shell owns the painter: the two libraries link each other.
foreach(dependency saltrun_platform_ui saltrun_shell_app)
  if(TARGET ${dependency})
    target_link_libraries(saltrun_graphics_raster PUBLIC ${dependency})
  endif()
endforeach()
