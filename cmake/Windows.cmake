# The Windows program is a GUI program (no console window opens with it; SDL's
# main wrapper supplies WinMain) carrying its icon and version resource.
if(NOT WIN32)
  return()
endif()
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvor.rc.in ${PROJECT_BINARY_DIR}/kelvor.rc @ONLY)
target_sources(kelvor PRIVATE ${PROJECT_BINARY_DIR}/kelvor.rc)
set_target_properties(kelvor PROPERTIES WIN32_EXECUTABLE ON)
