# Removes every file that `cmake --install` recorded in KLV_MANIFEST
# (install_manifest.txt: one absolute path a line), under DESTDIR when the
# environment sets it as for the install, then the manifest itself. A file already gone is said and skipped; one that
# cannot be removed fails the run. Then the directories that the install
# made (KLV_MADE_DIRS, install_dirs.txt: written by install_dirs.cmake) are
# removed where they are empty, deepest first; a directory that was there
# before the install, or that holds anything else by now, stays.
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

if(DEFINED KLV_MADE_DIRS AND EXISTS "${KLV_MADE_DIRS}")
  file(STRINGS "${KLV_MADE_DIRS}" made)
  # Descending order puts every directory before its parent.
  list(SORT made ORDER DESCENDING)
  foreach(listed IN LISTS made)
    set(path "$ENV{DESTDIR}${listed}")
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      file(GLOB inside LIST_DIRECTORIES true "${path}/*" "${path}/.*")
      if(NOT inside)
        message(STATUS "Removing the empty directory ${path}")
        file(REMOVE_RECURSE "${path}")
      endif()
    endif()
  endforeach()
  file(REMOVE "${KLV_MADE_DIRS}")
endif()
