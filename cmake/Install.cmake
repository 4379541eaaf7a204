# What `cmake --install` puts where. Linux: the program, its desktop entry,
# icons in the hicolor theme, the man page, AppStream data and the docs, in
# the usual places under the prefix. Windows: the exe with README and LICENSE
# beside it, as the zip ships them.
include(GNUInstallDirs)
set(QG_MAINTAINER "Quillglass authors <quillglass@example.org>")

# Everything the install rules below take from the build folder, so that a
# package can be made without building the tests: scripts/package.sh builds
# this target alone.
add_custom_target(qg_package_files)
if(TARGET quillglass)
  add_dependencies(qg_package_files quillglass)
endif()

if(WIN32)
  if(TARGET quillglass)
    install(TARGETS quillglass RUNTIME DESTINATION .)
  endif()
  install(FILES README.md LICENSE DESTINATION .)
  # The README's pictures, so that its links work in the zip too.
  install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.png")
  return()
endif()

if(TARGET quillglass)
  install(TARGETS quillglass RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES data/quillglass.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size IN LISTS QG_ICON_SIZES)
  install(FILES ${QG_ICON_DIR}/quillglass-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quillglass.png)
endforeach()
install(FILES ${QG_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The man page and the changelog carry the version; Debian wants both
# compressed, without a time stamp in the gzip header.
configure_file(data/quillglass.1 ${QG_GENERATED_DIR}/quillglass.1 @ONLY)
configure_file(dist/debian/changelog.in ${QG_GENERATED_DIR}/changelog @ONLY)
find_program(QG_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${QG_GENERATED_DIR}/quillglass.1.gz ${QG_GENERATED_DIR}/changelog.gz
  COMMAND ${QG_GZIP} -9nkf ${QG_GENERATED_DIR}/quillglass.1 ${QG_GENERATED_DIR}/changelog
  DEPENDS ${QG_GENERATED_DIR}/quillglass.1 ${QG_GENERATED_DIR}/changelog)
add_custom_target(qg_compressed_docs ALL DEPENDS ${QG_GENERATED_DIR}/quillglass.1.gz ${QG_GENERATED_DIR}/changelog.gz)
add_dependencies(qg_package_files qg_compressed_docs qg_icons)
install(FILES ${QG_GENERATED_DIR}/quillglass.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(QG_APPSTREAM_ID io.github.quillglass.quillglass)
configure_file(data/quillglass.metainfo.xml ${QG_GENERATED_DIR}/${QG_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${QG_GENERATED_DIR}/${QG_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES README.md LICENSE dist/debian/copyright ${QG_GENERATED_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillglass)
# The README's pictures, so that its links work where it is installed.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillglass/docs FILES_MATCHING PATTERN "*.png")
