# Cross-building kelvarin for 64-bit Windows with Debian's mingw-w64 (the
# POSIX-threads flavour, for the C++ library's threads): scripts/build.sh
# windows uses this file. The built programs run here under Wine, in a
# prefix of the build's own (KLV_WINEPREFIX, default build dir/wineprefix),
# silently. Wine maps file names through the Unix locale, so every run
# gets a UTF-8 one (C.UTF-8 is always there) whatever the caller's is: in
# a bare environment (no LANG) a name with é or ж would not be made.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT KLV_WINEPREFIX)
  set(KLV_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(KLV_WINEPREFIX ${KLV_WINEPREFIX} CACHE PATH "the Wine prefix the built programs run in")
find_program(KLV_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KLV_WINE64 NAMES wine64 wine)
set(CMAKE_CROSSCOMPILING_EMULATOR env LC_ALL=C.UTF-8 WINEPREFIX=${KLV_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${KLV_WINE64})
# Debian has no Windows libraries for pkg-config to find.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_CURRENT_LIST_DIR}/no-pkg-config-libraries)
