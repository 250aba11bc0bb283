# The size build (-DKELVARIN_SIZE=ON, or cmake --preset size), included by
# the top-level CMakeLists.txt in place of the normal targets: kelvarin
# alone, built for size, and kelvarin-64k, the same program packed
# (tools/pack). The show library is compiled from the same sources with
# the same arithmetic flags (-ffp-contract=off, no fast maths), so frames,
# sound and cache files are the normal build's.
#
# Left out: the headless backend, the render tool, the tests, benchmarks,
# packaging and every tool except the two that make built-in content
# (songc, samplegen) and the packer. KELVARIN_SIZE_BUILD tells the sources
# to leave out what only the tests or the long help use.
if(NOT SDL2_FOUND)
  message(FATAL_ERROR "the size build is kelvarin: it needs SDL2 (libsdl2-dev)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/size_flags.cmake)

# Size flags for the show's own code (-g only for the symbol table that
# bench/size_report.py reads: it does not change the code, and the packed
# program is stripped). No exceptions, no run-time types,
# no unwind tables: the show uses none of them. Every function and object
# in a section of its own, so that the link drops what nothing reaches.
# No errno from the maths functions (the show reads none): a square root
# is one instruction, with the same result.
set(KLV_SIZE_COMPILE -Os -g -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -ffunction-sections -fdata-sections -fno-pie -fno-stack-protector -fno-ident -fno-math-errno
    ${KLV_SIZE_CODEGEN})
# A fixed-address program (no relocations to carry), no padding between
# segments, no build id, no read-only-after-relocation page; the whole
# program compiled as one unit at the link (its code in one order, a little
# shorter packed). The compiler's helpers (128-bit division) linked in
# rather than imported from libgcc_s: one shared library fewer to load
# and name. There is no shared C++ library either: src/app/show/cxx_runtime.cpp
# has the little of it the program calls, and the program's entry: no start
# files (-nostartfiles), whose frame registration, transaction clones and
# init and fini routines the show does not use.
set(KLV_SIZE_LINK -g -no-pie -Wl,--gc-sections -Wl,--as-needed -Wl,-O1 -Wl,-z,norelro -Wl,-z,noseparate-code
    -Wl,--build-id=none -Wl,--hash-style=gnu -static-libgcc -nostartfiles
    -flto-partition=one)

find_package(Threads REQUIRED)

include_directories(${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)

klv_show_sources(KLV_SHOW_SOURCES)
add_library(kelvarin_show STATIC ${KLV_SHOW_SOURCES})
target_link_libraries(kelvarin_show PUBLIC Threads::Threads)
target_compile_options(kelvarin_show PRIVATE ${KLV_SOURCE_WARNINGS})
klv_size_target(kelvarin_show)

# The build-time tools for the built-in content, and the packer.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/songc ${CMAKE_BINARY_DIR}/tools/songc)
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/samplegen ${CMAKE_BINARY_DIR}/tools/samplegen)
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/pack ${CMAKE_BINARY_DIR}/tools/pack)
foreach(sub ${KLV_SUBSYSTEMS})
  include(${CMAKE_SOURCE_DIR}/src/${sub}/sources.cmake OPTIONAL)
endforeach()

file(GLOB sdl_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/sdl/*.cpp)
klv_system_sources(sdl_sources)
file(GLOB show_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/show/*.cpp)
klv_system_sources(show_sources)
add_library(kelvarin_sdl STATIC ${sdl_sources})
target_compile_options(kelvarin_sdl PRIVATE ${KLV_SOURCE_WARNINGS})
# SDL's headers and flags, not its library: kelvarin finds SDL's routines
# when it starts (src/app/show/imports.cpp, the list in imports_elf.S), a
# jump and a name each instead of the dynamic linker's five records. Not
# linking SDL makes a routine missing from that list an undefined reference
# at the link.
target_link_libraries(kelvarin_sdl PUBLIC kelvarin_show)
target_include_directories(kelvarin_sdl PUBLIC $<TARGET_PROPERTY:PkgConfig::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(kelvarin_sdl PUBLIC $<TARGET_PROPERTY:PkgConfig::SDL2,INTERFACE_COMPILE_OPTIONS>)
klv_size_target(kelvarin_sdl)
enable_language(ASM)
add_executable(kelvarin ${show_sources} ${CMAKE_SOURCE_DIR}/src/app/show/imports_elf.S)
target_link_libraries(kelvarin PRIVATE kelvarin_sdl)
target_compile_options(kelvarin PRIVATE ${KLV_SOURCE_WARNINGS})
# The code is made at the link (LTO): the compile flags are given there too.
target_link_options(kelvarin PRIVATE ${KLV_SIZE_COMPILE} ${KLV_SIZE_LINK})
klv_size_target(kelvarin)

# The render tool on the same size-built show library, for the check that
# the size build's frames, sound and cache files are the normal build's
# (tests/size/same_outputs.sh); built only when asked for by name.
find_package(PNG)
find_package(ZLIB)
if(PNG_FOUND AND ZLIB_FOUND)
  file(GLOB headless_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/headless/*.cpp)
  klv_system_sources(headless_sources)
  file(GLOB render_tool_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/render/*.cpp)
  klv_system_sources(render_tool_sources)
  add_executable(kelvarin-render-size EXCLUDE_FROM_ALL ${render_tool_sources} ${headless_sources}
                 ${CMAKE_SOURCE_DIR}/src/app/pictures/texture_dump.cpp ${CMAKE_SOURCE_DIR}/src/app/pictures/png_libpng.cpp ${KLV_APP_OUTPUT_SOURCES})
  target_link_libraries(kelvarin-render-size PRIVATE kelvarin_show PNG::PNG ZLIB::ZLIB)
  target_compile_options(kelvarin-render-size PRIVATE -Os -fno-pie)
  target_link_options(kelvarin-render-size PRIVATE -no-pie)
  set_target_properties(kelvarin-render-size PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
endif()

klv_pack_program(kelvarin-64k kelvarin)

# The size limit's check (tests/size/fits.sh) shown failing on a copy of
# kelvarin-64k padded past the limit, and passing at the limit exactly
# (ctest --test-dir build-size).
enable_testing()
add_test(NAME size_fits_padded COMMAND ${CMAKE_SOURCE_DIR}/tests/size/fits_test.sh ${CMAKE_BINARY_DIR}/kelvarin-64k)

# kelvarin and kelvarin-64k with a stand-in SDL library that has none of
# the routines they use, and with one that is not a library at all: one
# line naming the first missing routine or the library, status 127
# (tests/size/missing_symbol.sh).
add_library(klv_sdl_standin SHARED EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/size/sdl_standin.cpp)
set_target_properties(klv_sdl_standin PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/sdl-standin
                      OUTPUT_NAME SDL2-2.0 SUFFIX .so.0 NO_SONAME ON)
target_link_options(klv_sdl_standin PRIVATE -Wl,-soname,libSDL2-2.0.so.0)
add_test(NAME size_missing_symbol
         COMMAND ${CMAKE_SOURCE_DIR}/tests/size/missing_symbol.sh ${CMAKE_BINARY_DIR}/sdl-standin
                 $<TARGET_FILE:kelvarin> ${CMAKE_BINARY_DIR}/kelvarin-64k)
