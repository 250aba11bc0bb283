# The Windows build's show (scripts/build.sh windows): the win32 backend and
# kelvarin.exe, a program without a console window, with its resources (the
# emblem icon, the version from the project's one version, the manifest).
# The show library's Windows parts need the shell's known folders.
enable_language(RC)
target_link_libraries(kelvarin_show PUBLIC shell32 ole32 uuid)

file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)
add_library(kelvarin_win32 STATIC ${win32_sources})
target_compile_options(kelvarin_win32 PRIVATE ${KLV_SOURCE_WARNINGS})
target_link_libraries(kelvarin_win32 PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,kelvarin_show>"
                      user32 gdi32 winmm dwmapi shell32)

set(KLV_WINDOWS_DIR ${CMAKE_SOURCE_DIR}/packaging/windows)
# The icon is the show's own picture, as on Linux (packaging/CMakeLists.txt
# says which frame and square): rendered by kelvarin-render.exe under the
# emulator, cut and scaled by make_icon.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KLV_WINDOWS_ICON ${CMAKE_BINARY_DIR}/generated/kelvarin.ico)
set(icon_work ${CMAKE_BINARY_DIR}/icon-frames)
# kelvarin-render.exe carries the icon itself: the frame comes from the same
# program built without its resources.
add_executable(kelvarin-render-plain ${render_tool_sources})
target_link_libraries(kelvarin-render-plain PRIVATE kelvarin_headless kelvarin_pictures)
add_custom_command(OUTPUT ${KLV_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_work}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_work}
  COMMAND kelvarin-render-plain --rate 0 --no-cache --dir ${icon_work} --until-ms 19300 --frames ${icon_work}
          --every 633 --quiet
  COMMAND Python3::Interpreter ${KLV_WINDOWS_DIR}/make_icon.py ${icon_work}/000633.png 91 32 144
          ${KLV_WINDOWS_ICON} 16 32 48 256
  DEPENDS kelvarin-render-plain ${KLV_WINDOWS_DIR}/make_icon.py
  COMMENT "Rendering the emblem frame for the Windows icon"
  VERBATIM)
add_custom_target(kelvarin-windows-icon DEPENDS ${KLV_WINDOWS_ICON})
string(REPLACE "." "," KLV_VERSION_COMMAS "${PROJECT_VERSION}.0")
foreach(program kelvarin kelvarin-render)
  set(KLV_RESOURCE_PROGRAM ${program})
  if(program STREQUAL kelvarin)
    set(KLV_RESOURCE_DESCRIPTION "kelvarin, a 64k intro")
  else()
    set(KLV_RESOURCE_DESCRIPTION "kelvarin-render, the show without a window")
  endif()
  configure_file(${KLV_WINDOWS_DIR}/program.rc.in ${CMAKE_BINARY_DIR}/generated/${program}.rc @ONLY)
endforeach()
configure_file(${KLV_WINDOWS_DIR}/kelvarin.manifest.in ${CMAKE_BINARY_DIR}/generated/kelvarin.manifest @ONLY)

add_executable(kelvarin WIN32 ${CMAKE_SOURCE_DIR}/src/app/show/main_win32.cpp ${CMAKE_SOURCE_DIR}/src/app/show/show_options.cpp ${CMAKE_BINARY_DIR}/generated/kelvarin.rc)
target_link_libraries(kelvarin PRIVATE kelvarin_win32)
target_compile_options(kelvarin PRIVATE ${KLV_SOURCE_WARNINGS})
target_sources(kelvarin-render PRIVATE ${CMAKE_BINARY_DIR}/generated/kelvarin-render.rc)
foreach(program kelvarin kelvarin-render)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/generated/${program}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${CMAKE_BINARY_DIR}/generated/kelvarin.manifest ${KLV_WINDOWS_ICON})
endforeach()
install(TARGETS kelvarin)
# The packed show of the size build, which scripts/build.sh windows puts
# beside the programs before it makes the package.
install(FILES ${CMAKE_BINARY_DIR}/kelvarin-64k.exe DESTINATION . OPTIONAL)
