# Embeds the program's icon file as a byte array, so the .ico in the source
# tree is the one source of icon 128. Re-run when the file changes.
set(_icon_file ${PROJECT_SOURCE_DIR}/resources/quilmera.ico)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_icon_file})
file(READ ${_icon_file} _icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _icon_bytes "${_icon_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
       _icon_bytes "${_icon_bytes}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/quilmera_ico.h CONTENT
"// Generated from resources/quilmera.ico at configure time; do not edit.
#pragma once
inline constexpr unsigned char kQuilmeraIco[] = {
@_icon_bytes@
};
" @ONLY)
