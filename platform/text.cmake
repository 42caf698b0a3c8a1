# GDI text: fonts, text drawing and extents over FreeType and fontconfig,
# shared by the real and the headless backend.
add_library(saltrun_platform_text STATIC ${CMAKE_CURRENT_LIST_DIR}/freetype/gdi_text.cpp)
target_link_libraries(saltrun_platform_text PUBLIC Freetype::Freetype Fontconfig::Fontconfig Threads::Threads)
