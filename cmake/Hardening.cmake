# A Release build for Linux gets the hardening Debian builds its own packages
# with: what `dpkg-buildflags` gives with every hardening feature on, for the
# architecture built for (stack protector, fortified libc calls, format
# checks, full RELRO with immediate binding), and position-independent
# executables. Only those flags are taken from it: the optimisation level,
# debug information and -ffp-contract=off stay the project's own, so the
# filters compute exactly what they compute without it.
if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_BUILD_TYPE STREQUAL "Release"))
  return()
endif()

set(compile_flags -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
set(link_flags -Wl,-z,relro -Wl,-z,now)
find_program(KELVOR_DPKG_BUILDFLAGS dpkg-buildflags)
if(KELVOR_DPKG_BUILDFLAGS AND KELVOR_DEBIAN_ARCHITECTURE)
  set(compile_flags "")
  set(link_flags "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        DEB_HOST_ARCH=${KELVOR_DEBIAN_ARCHITECTURE} ${KELVOR_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-Wl,")
        list(APPEND link_flags ${flag})
      elseif(flag MATCHES "^(-[DU]_FORTIFY_SOURCE|-fstack-protector|-fstack-clash-protection|-fcf-protection|-mbranch-protection|-Wformat|-Werror=format-security)")
        list(APPEND compile_flags ${flag})
      endif()
    endforeach()
  endforeach()
endif()
add_compile_options(${compile_flags})
add_link_options(${link_flags})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
