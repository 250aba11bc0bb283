# cmake -DMAP=kelvarin-size.map -P check_windows_map.cmake: fails when the
# Windows size build's link took anything from the POSIX threads library,
# the C++ library, its support library or the unwinder. The program keeps
# its own forms of what it needs of them (sync_win32.cpp, runtime_size_win32.cpp);
# one reference left to the library's brings the library back, with its
# exception machinery and its thread emulation, without any other sign
# than a larger kelvarin-64k.exe. The map says which object asked for
# which symbol: those lines are printed.
file(STRINGS ${MAP} lines REGEX "^[^ ].*lib(winpthread|pthread|stdc\\+\\+|supc\\+\\+|gcc_eh)\\.a\\(")
set(members "")
foreach(line ${lines})
  string(REGEX MATCH "lib[a-z_+]*\\.a\\([^)]*\\)" member "${line}")
  list(APPEND members "${member}")
endforeach()
if(members)
  list(REMOVE_DUPLICATES members)
  string(REPLACE ";" "\n  " listed "${members}")
  message(FATAL_ERROR "kelvarin-size.exe links members of the threads or C++ libraries (${MAP}, "
          "\"Archive member included\" says what asked for them):\n  ${listed}")
endif()
