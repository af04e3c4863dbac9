# Builds for 32-bit x86 Linux with Debian's i686-linux-gnu toolchain, against
# the i386 packages installed beside the host's (multiarch). An x86-64 kernel
# runs the result natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(PKG_CONFIG_EXECUTABLE i686-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for i386")
# The filters and the window fitting are exact in IEEE single and double
# precision. The x87 unit, the i386 default, keeps intermediates in 80 bits
# wherever the register allocator leaves them, so the same expression can
# round two ways; SSE2 arithmetic rounds every step as x86-64 does.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
