# Cross build for Windows with MinGW-w64, for the architecture SPI_MINGW_ARCH names (the
# presets set it): i686 for the 32-bit plug-ins, tools and decoders, x86_64 for the 64-bit
# decoders, since Explorer and most programs on 64-bit Windows are 64-bit and load only 64-bit
# in-process servers.
if(NOT SPI_MINGW_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "cmake/mingw.cmake: set SPI_MINGW_ARCH to i686 or x86_64 (got '${SPI_MINGW_ARCH}')")
endif()
# The compiler checks configure projects of their own, which see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPI_MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
if(SPI_MINGW_ARCH STREQUAL "i686")
  set(CMAKE_SYSTEM_PROCESSOR x86)
  # Tests run under Wine.
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  # Tests run under Wine's 64-bit loader: Debian's `wine` is the 32-bit one when wine32 is
  # installed.
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()

# The posix thread model: GoogleTest needs std::mutex. Everything links statically, so the
# DLLs still import nothing but Windows' own DLLs.
set(CMAKE_C_COMPILER ${SPI_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPI_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${SPI_MINGW_ARCH}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SPI_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
