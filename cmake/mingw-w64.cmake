# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads, for
# std::thread and std::mutex). Used for the plug-in and for the libraries it needs,
# which scripts/windows builds from Debian's source packages into SIBILOR_DEPENDANCES_WINDOWS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet_mingw}-windres)
set(CMAKE_AR ${triplet_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triplet_mingw}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${triplet_mingw}-strip CACHE FILEPATH "")

# The libraries built from source: the environment names them during every
# configuration, try_compile's included, whose build folder is elsewhere.
if(DEFINED ENV{SIBILOR_DEPENDANCES_WINDOWS})
    set(dependances_windows "$ENV{SIBILOR_DEPENDANCES_WINDOWS}")
else()
    get_filename_component(dependances_windows "${CMAKE_CURRENT_LIST_DIR}/../build-windows/dependances" ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triplet_mingw} "${dependances_windows}")
# pkg-config must see the Windows libraries' descriptions only, never the system's.
set(ENV{PKG_CONFIG_LIBDIR} "${dependances_windows}/lib/pkgconfig:/usr/${triplet_mingw}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's CMake package is the host's (its juceaide runs here, at build time):
# packages are also looked for outside the roots above, and the host's JUCE folder is
# on the prefix path.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
list(APPEND CMAKE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)

# The C and C++ runtimes and winpthread linked in: the plug-in and the application
# need nothing beside them but Windows' own DLLs. The cache's flags start from these;
# whoever sets CMAKE_EXE_LINKER_FLAGS itself replaces them and must keep -static.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
