# Removes every file that `cmake --install` recorded in KLV_MANIFEST
# (install_manifest.txt: one absolute path a line), under DESTDIR when the
# environment sets it as for the install, then the manifest itself. A file already gone is said and skipped; one that
# cannot be removed fails the run. Directories are left: they may hold
# other programs' files.
if(NOT DEFINED KLV_MANIFEST OR NOT EXISTS "${KLV_MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${KLV_MANIFEST} is missing (run cmake --install first)")
endif()
file(STRINGS "${KLV_MANIFEST}" installed)
foreach(listed IN LISTS installed)
  set(path "$ENV{DESTDIR}${listed}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      message(FATAL_ERROR "cannot remove ${path}")
    endif()
  else()
    message(STATUS "Already gone: ${path}")
  endif()
endforeach()
file(REMOVE "${KLV_MANIFEST}")
