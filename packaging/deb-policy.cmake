# Run by CPack after it has installed the files into its staging directory
# and before it builds the package: adds what Debian's policy asks of every
# package and what `cmake --install` has no use for.
#  - manual pages and the changelog compressed with gzip -9n (no name, no
#    time stamp, so the package is the same on every build);
#  - usr/share/doc/kelvarin/copyright: the copyright notice, and that no
#    licence has been chosen yet;
#  - usr/share/doc/kelvarin/changelog.gz, one entry for this version.
# The CPACK_KLV_* values come from packaging/CMakeLists.txt. Other CPack
# generators (an archive made with -G TGZ) get the files as installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${usr}/share/doc/kelvarin")
  message(FATAL_ERROR "deb-policy: no staged documentation in ${usr}/share/doc/kelvarin")
endif()
set(doc "${usr}/share/doc/kelvarin")

function(gzip_file path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb-policy: gzip failed on ${path}")
  endif()
endfunction()

file(GLOB pages "${usr}/share/man/man6/*.6")
foreach(page ${pages})
  gzip_file("${page}")
endforeach()

# The copyright notice carries the release year; the changelog's date line
# also wants the day of the week: Zeller's congruence on the release date
# (2026-12-25 is a Friday).
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" ok "${CPACK_KLV_RELEASE_DATE}")
if(NOT ok)
  message(FATAL_ERROR "deb-policy: release date '${CPACK_KLV_RELEASE_DATE}' is not YYYY-MM-DD")
endif()
set(KLV_RELEASE_YEAR "${CMAKE_MATCH_1}")
set(release_day "${CMAKE_MATCH_3}")
configure_file("${CPACK_KLV_PACKAGING_DIR}/copyright.in" "${doc}/copyright" @ONLY)
math(EXPR year "${KLV_RELEASE_YEAR}")
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${release_day}")
if(month LESS 3)
  math(EXPR month "${month} + 12")
  math(EXPR year "${year} - 1")
endif()
math(EXPR weekday "(${day} + (13 * (${month} + 1)) / 5 + ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400) % 7")
set(weekdays Sat Sun Mon Tue Wed Thu Fri)
list(GET weekdays ${weekday} weekday_name)
if(month GREATER 12)
  math(EXPR month "${month} - 12")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${month} - 1")
list(GET months ${month_index} month_name)
set(KLV_CHANGELOG_DATE "${weekday_name}, ${release_day} ${month_name} ${KLV_RELEASE_YEAR} 00:00:00 +0000")
configure_file("${CPACK_KLV_PACKAGING_DIR}/changelog.in" "${doc}/changelog" @ONLY)
gzip_file("${doc}/changelog")
