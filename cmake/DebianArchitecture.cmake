# KELVOR_DEBIAN_ARCHITECTURE: the Debian name of the architecture the build
# is for (amd64, arm64, i386...), from the target's multiarch triplet, which
# CMake reads off the compiler and the cross toolchain files set. It labels
# the package and picks the hardening flags; empty where dpkg is missing.
set(KELVOR_DEBIAN_ARCHITECTURE "")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(triplet "${CMAKE_LIBRARY_ARCHITECTURE}")
  if(NOT triplet)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE triplet
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  find_program(KELVOR_DPKG_ARCHITECTURE dpkg-architecture)
  if(KELVOR_DPKG_ARCHITECTURE AND triplet)
    # Quiet: a multiarch triplet (i386-linux-gnu) that is not the toolchain's
    # own name (i686-linux-gnu) is only warned about.
    execute_process(COMMAND ${KELVOR_DPKG_ARCHITECTURE} -t ${triplet} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE KELVOR_DEBIAN_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
