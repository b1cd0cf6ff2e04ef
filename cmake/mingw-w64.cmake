# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers of the posix thread model
# (std::thread, std::mutex and std::condition_variable need it; the win32 model lacks them).
# The prefix built by scripts/windows-toolchain is given as GMSCRIBE_WIN64_PREFIX; it and the
# compiler's own sysroot are the only places libraries, headers and packages are taken from, so
# that nothing of the Linux host (its zlib, its ICU, its GoogleTest) slips into a Windows binary.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_gmscribe_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_gmscribe_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_gmscribe_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_gmscribe_triple}-windres)
set(CMAKE_AR ${_gmscribe_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_gmscribe_triple}-gcc-ranlib-posix CACHE FILEPATH "")
# The host's pkg-config would answer with Linux headers and libraries; this one knows only the
# mingw sysroot.
set(PKG_CONFIG_EXECUTABLE ${_gmscribe_triple}-pkg-config CACHE FILEPATH "")

# try_compile projects read this file again but see only the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GMSCRIBE_WIN64_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_gmscribe_triple})
if(GMSCRIBE_WIN64_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${GMSCRIBE_WIN64_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${GMSCRIBE_WIN64_PREFIX})
endif()
# Programs run on the build machine (moc, rcc and uic come from the host's Qt of the same version).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
