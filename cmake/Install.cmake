# What `cmake --install` puts where. On Linux: the program, its manual page,
# a desktop entry that offers it for the image types it opens, its icon at
# every size of the theme that every desktop falls back on, and the README,
# licence and changelog where Debian keeps a package's documents. On Windows:
# the program with the README and the licence as text files beside it, which
# is what the zip holds. The window icon is installed on Windows only: the
# program reads it from the working directory, which on Windows is usually
# the program's own folder.
include(GNUInstallDirs)
set(KELVOR_MAINTAINER "Kelvor 2 developers <developers@kelvor.invalid>" CACHE STRING
  "Name and address for the package's Maintainer field and changelog")
set(KELVOR_ICON_SIZES 16 24 32 48 64 128 256)

if(WIN32)
  install(TARGETS kelvor RUNTIME DESTINATION .)
  # Notepad and every other Windows editor read CRLF line ends.
  foreach(document README.md LICENSE)
    get_filename_component(name ${document} NAME_WE)
    configure_file(${PROJECT_SOURCE_DIR}/${document} ${PROJECT_BINARY_DIR}/${name}.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/${name}.txt DESTINATION .)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/assets/kvrico32.png DESTINATION .)
  return()
endif()

install(TARGETS kelvor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# strip keeps the compiler's .comment notes; Debian's own packages drop them.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvor\")
endif()")
install(FILES ${PROJECT_SOURCE_DIR}/assets/kelvor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS KELVOR_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/kvrico${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME kelvor.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/kvrico.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME kelvor.svg)

# Manual page and changelog compressed as Debian keeps them: gzip -9, with no
# name or time stamp inside, so every build gives the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
function(kelvor_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" gzip ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
kelvor_gzip(${PROJECT_SOURCE_DIR}/docs/kelvor.1 ${PROJECT_BINARY_DIR}/kelvor.1.gz)
kelvor_gzip(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(kelvor-documents ALL DEPENDS ${PROJECT_BINARY_DIR}/kelvor.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/kelvor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(KELVOR_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvor)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
  ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${KELVOR_DOCDIR})
