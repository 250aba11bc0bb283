# The directories `cmake --install` puts files in, and a record of those it
# makes. The uninstall target (uninstall.cmake) removes a directory only if
# this record says the install made it and it is empty by then, so a
# directory that was there before, empty or not (/usr/local/bin on a fresh
# system), always stays. Included before the first install() rule, so that
# the record is written before any file is installed.
include(GNUInstallDirs)

set(KLV_APP_ID org.kelvarin.Kelvarin)
set(KLV_ICON_SIZES 48 128 256)

set(klv_install_dirs ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_MANDIR}/man6
    ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${KLV_ICON_SIZES})
  list(APPEND klv_install_dirs ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# At install time: every missing directory on the way from the prefix to
# each of them, written (without DESTDIR, as install_manifest.txt is) to
# install_dirs.txt beside the manifest. A later install into the same tree
# finds them made and keeps the earlier record's entries.
install(CODE "
  set(record \"${CMAKE_BINARY_DIR}/install_dirs.txt\")
  set(made)
  if(EXISTS \"\${record}\")
    file(STRINGS \"\${record}\" made)
  endif()
  foreach(dir ${klv_install_dirs})
    if(IS_ABSOLUTE \"\${dir}\")
      set(path \"\${dir}\")
    else()
      set(path \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
    while(NOT EXISTS \"\$ENV{DESTDIR}\${path}\")
      list(APPEND made \"\${path}\")
      get_filename_component(path \"\${path}\" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES made)
  list(JOIN made \"\\n\" text)
  file(WRITE \"\${record}\" \"\${text}\\n\")
")
