# Cross build for 32-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# variant, so that std::thread and std::mutex work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VESTARO_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VESTARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESTARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESTARO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESTARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: the compiler's run-time libraries linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Static archives of the libraries, so the programs run from a bare folder.
set(ZLIB_USE_STATIC_LIBS ON)
