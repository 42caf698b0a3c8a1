# cmake -DSKIN_MANIFEST=<file> -DFONT_MANIFEST=<file> -DFONT_DIR=<dir>
#       -DPICTURES=<dir> -DOUTPUT=<file> -P merge-fonts.cmake
#
# Writes OUTPUT: the skin manifest followed by the entries of the font
# manifest, whose pictures are copied from FONT_DIR to PICTURES/fonts/ and
# named "fonts/<picture>" so one --pictures folder serves both.
foreach(variable SKIN_MANIFEST FONT_MANIFEST FONT_DIR PICTURES OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "merge-fonts.cmake: ${variable} is not set")
  endif()
endforeach()

file(READ ${SKIN_MANIFEST} merged)
string(APPEND merged "\n# ---- Font strips (from ${FONT_MANIFEST}) ----\n")
file(MAKE_DIRECTORY ${PICTURES}/fonts)
file(STRINGS ${FONT_MANIFEST} lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^entry[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+(.*)$")
    set(picture ${CMAKE_MATCH_2})
    if(NOT EXISTS ${FONT_DIR}/${picture})
      message(FATAL_ERROR "merge-fonts.cmake: font strip ${FONT_DIR}/${picture} is missing")
    endif()
    file(COPY_FILE ${FONT_DIR}/${picture} ${PICTURES}/fonts/${picture} ONLY_IF_DIFFERENT)
    string(APPEND merged "entry ${CMAKE_MATCH_1} fonts/${picture} ${CMAKE_MATCH_3}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp "${merged}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
