# What `cmake --install` puts where: the program, a desktop entry that offers
# it for the image types it opens, and its icon in the theme that every
# desktop falls back on. The window icon is not installed: the program reads
# it from the working directory.
include(GNUInstallDirs)

install(TARGETS kelvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/kelvor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/kvrico${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME kelvor.png)
endforeach()
