# The program's icon, drawn once as SVG: PNGs for the icon theme and the Qt
# build, and a multi-size .ico for the Windows build, made at build time
# (rsvg-convert from librsvg2-bin, icotool from icoutils).
find_program(QG_RSVG_CONVERT rsvg-convert REQUIRED)
set(QG_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/quillglass.svg)
set(QG_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(QG_ICON_SIZES 16 24 32 48 64 128 256)

set(QG_ICON_PNGS)
foreach(size IN LISTS QG_ICON_SIZES)
  set(png ${QG_ICON_DIR}/quillglass-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QG_ICON_DIR}
    COMMAND ${QG_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${QG_ICON_SVG}
    DEPENDS ${QG_ICON_SVG}
    COMMENT "Icon ${size}x${size}")
  list(APPEND QG_ICON_PNGS ${png})
endforeach()
set(QG_ICON_OUTPUTS ${QG_ICON_PNGS})

if(WIN32)
  # 16 to 48 as bitmaps with alpha, 256 as PNG, as Windows itself does.
  find_program(QG_ICOTOOL icotool REQUIRED)
  set(QG_ICON_ICO ${QG_ICON_DIR}/quillglass.ico)
  add_custom_command(OUTPUT ${QG_ICON_ICO}
    COMMAND ${QG_ICOTOOL} --create --output ${QG_ICON_ICO}
            ${QG_ICON_DIR}/quillglass-16.png ${QG_ICON_DIR}/quillglass-24.png
            ${QG_ICON_DIR}/quillglass-32.png ${QG_ICON_DIR}/quillglass-48.png
            --raw=${QG_ICON_DIR}/quillglass-256.png
    DEPENDS ${QG_ICON_PNGS}
    COMMENT "Windows icon")
  list(APPEND QG_ICON_OUTPUTS ${QG_ICON_ICO})
endif()

# Targets in other folders that use the pictures depend on this one.
add_custom_target(qg_icons DEPENDS ${QG_ICON_OUTPUTS})
