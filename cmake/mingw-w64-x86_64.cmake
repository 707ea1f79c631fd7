# Cross-compiles the Windows deliverables with Debian's MinGW-w64 GCC.
#
# The -posix variant is used: its libstdc++ is built on winpthreads and has
# the whole C++ thread and synchronisation library, which the -win32 variant
# lacks. The deliverables link with -static, which puts libstdc++, libgcc and
# winpthreads into each executable, so none needs a DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# The MinGW-w64 runtime, after the roots the preset gives (build/deps/mingw:
# liblzma and libbz2, which tools/build-deps.sh builds).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
