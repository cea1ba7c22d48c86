# mingw-w64-x86_64.cmake -- cross build of the Windows game (x86-64) with Debian's MinGW-w64.
# The posix-threads compiler gives std::thread and std::mutex; -static keeps its runtime
# (libstdc++, libgcc, libwinpthread) inside the exe, so the zip needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUOLVA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUOLVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUOLVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUOLVA_MINGW_TRIPLE}-windres)

# Headers and libraries come from MinGW's own tree only; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUOLVA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not hand the build machine's Linux libraries to the Windows build.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
