# `cpack -G DEB` in a build directory for Linux makes kelvor_VERSION_ARCH.deb
# from the install rules, ARCH being the architecture built for. Its
# dependencies come from the libraries the binary links (dpkg-shlibdeps), so
# they name the SDL2 and SDL2_image packages of the system it was built on
# and nothing else. On Windows, `cpack` makes kelvor-VERSION-windows-x86_64.zip,
# one folder of that name holding the program and its text files.
set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VENDOR "the Kelvor 2 developers")
set(CPACK_PACKAGE_CONTACT "${KELVOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-only image tool with exact filters")
# One paragraph, in lines that fit the 80 columns a package's description keeps to.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kelvor 2 opens one image in a window fitted to the screen. Single keys"
  "apply twelve filters (grey scale, negative, mirrors, quarter turns and six"
  "convolutions), Ctrl+Z and Ctrl+Y step through an unlimited history, F"
  "toggles fullscreen, and S or Ctrl+S save the result as kelvor_out.png or"
  "kelvor_out.bmp in the working directory.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVOR_MAINTAINER}")
if(KELVOR_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELVOR_DEBIAN_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kelvor-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
