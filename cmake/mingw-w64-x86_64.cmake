# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers (the
# "posix" thread model, which std::thread and Qt need).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# The prefixes of Qt and GoogleTest built for Windows go in CMAKE_PREFIX_PATH;
# packages are looked for there and in the MinGW sysroot only, never among the
# host's Linux libraries. Programs (moc, rcc, uic) are the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KEMDRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KEMDRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEMDRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KEMDRA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KEMDRA_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KEMDRA_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries, headers and packages come from the MinGW sysroot and from the
# Windows prefixes given in CMAKE_PREFIX_PATH (a path already below a root is
# searched as it is), never from the host's Linux folders.
set(CMAKE_FIND_ROOT_PATH /usr/${KEMDRA_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
