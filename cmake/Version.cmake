# The version lives once, in project(); the program's --version, the Windows
# resources and the manifest take it from there.
set(QG_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.h.in ${QG_GENERATED_DIR}/Version.h @ONLY)
if(WIN32)
  set(QG_MANIFEST ${QG_GENERATED_DIR}/quillglass.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/win32/quillglass.manifest.in ${QG_MANIFEST} @ONLY)
  set(QG_RC ${QG_GENERATED_DIR}/quillglass.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/win32/quillglass.rc.in ${QG_RC} @ONLY)
endif()
