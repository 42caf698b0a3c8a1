# Bitmap fonts (PimFont, PimFontBuffer, PimFontTable). The painter's text
# operations (PimPainterText.cpp) are compiled into the raster library, which
# therefore links the fonts and the GDI text of the platform; the fonts use
# PimBitmap in turn, so the two libraries link each other.
add_library(saltrun_graphics_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PimFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimFontBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PimFontTable.cpp
)
target_link_libraries(saltrun_graphics_text PUBLIC saltrun_graphics_raster saltrun_platform_text)
target_link_libraries(saltrun_graphics_raster PUBLIC saltrun_graphics_text saltrun_platform_text)
