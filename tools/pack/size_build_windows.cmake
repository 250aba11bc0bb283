# The Windows size build (cmake --preset size-windows, or
# -DKELVARIN_SIZE=ON with scripts/windows-toolchain.cmake), included by the
# top-level CMakeLists.txt in place of the normal Windows targets: the
# show alone for size as kelvarin-size.exe, and kelvarin-64k.exe, the same
# program packed (tools/pack, the PE stub). The show library is compiled
# from the same sources with the same arithmetic flags as the normal build,
# so frames, sound and cache files are the same.
#
# What the program leaves out, beside what KELVARIN_SIZE_BUILD leaves out
# of the sources: the C run-time's start-up (the system calls showEntry,
# src/app/show/entry_win32.cpp), the C++ library and the POSIX threads
# library (the platform's locks and threads on kernel32, src/platform/sync_win32.cpp;
# the static guards and per-thread variables, runtime_size_win32.cpp), unwind tables, relocations (a fixed image
# base: the stub places the program there) and the icon, version and
# manifest resources, which the normal kelvarin.exe keeps.

include(${CMAKE_CURRENT_LIST_DIR}/size_flags.cmake)

# The Linux size build's compile flags, but without -fno-pie, which means
# nothing for a PE image, and without -fdata-sections: for this target GCC
# then puts zero-filled objects in sections of initialised data
# (.data$name), 1.4 MB of zeros in the file; without it they are in .bss,
# and the link-time optimisation drops what nothing reaches anyway. -g
# only for the symbol table that the size table reads (the packed program
# is stripped); it does not change the code.
set(KLV_SIZE_COMPILE -Os -g -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -ffunction-sections -fno-stack-protector -fno-ident -fno-math-errno ${KLV_SIZE_CODEGEN})
# The image: at a fixed base of its own (0x140000000, the usual one for a
# 64-bit program, far above the stub's and above the memory the stub
# takes for the decoding, which the system gives from the bottom up) with
# no relocation section and no address-space randomisation, no time stamp,
# a section alignment of one page as every loader expects. No automatic
# imports of data: they need the run-time's start-up to patch the code
# (its pseudo-relocations), so a symbol that would need one is an error
# of the link, not a jump into the import table.
set(KLV_SIZE_IMAGE_BASE 0x140000000)
set(KLV_SIZE_LINK -nostartfiles -Wl,-e,showEntry -Wl,--gc-sections -Wl,--image-base=${KLV_SIZE_IMAGE_BASE}
    -Wl,--disable-dynamicbase -Wl,--disable-high-entropy-va -Wl,--disable-reloc-section -Wl,--no-insert-timestamp
    -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc -Wl,-Map,${CMAKE_BINARY_DIR}/kelvarin-size.map
    -flto-partition=one)

include_directories(${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)

klv_show_sources(KLV_SHOW_SOURCES)
add_library(kelvarin_show STATIC ${KLV_SHOW_SOURCES})
target_link_libraries(kelvarin_show PUBLIC Threads::Threads shell32 ole32 uuid)
target_compile_options(kelvarin_show PRIVATE ${KLV_SOURCE_WARNINGS})
klv_size_target(kelvarin_show)
klv_size_target(kelvarin_standard_streams)

# The build-time tools for the built-in content (Windows programs, run
# under the emulator as in the normal Windows build).
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/songc ${CMAKE_BINARY_DIR}/tools/songc)
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/samplegen ${CMAKE_BINARY_DIR}/tools/samplegen)
foreach(sub ${KLV_SUBSYSTEMS})
  include(${CMAKE_SOURCE_DIR}/src/${sub}/sources.cmake OPTIONAL)
endforeach()

file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)
add_library(kelvarin_win32 STATIC ${win32_sources})
target_compile_options(kelvarin_win32 PRIVATE ${KLV_SOURCE_WARNINGS})
target_link_libraries(kelvarin_win32 PUBLIC kelvarin_show user32 gdi32 winmm dwmapi shell32)
klv_size_target(kelvarin_win32)

add_executable(kelvarin-size WIN32 ${CMAKE_SOURCE_DIR}/src/app/show/main_win32.cpp
               ${CMAKE_SOURCE_DIR}/src/app/show/show_options.cpp ${CMAKE_SOURCE_DIR}/src/app/show/entry_win32.cpp
               ${CMAKE_SOURCE_DIR}/src/app/show/runtime_size_win32.cpp ${CMAKE_SOURCE_DIR}/src/app/show/static_guards.cpp)
target_link_libraries(kelvarin-size PRIVATE kelvarin_win32)
target_compile_options(kelvarin-size PRIVATE ${KLV_SOURCE_WARNINGS})
target_link_options(kelvarin-size PRIVATE ${KLV_SIZE_COMPILE} ${KLV_SIZE_LINK})
klv_size_target(kelvarin-size)
# Nothing of the threads or C++ libraries in the link (check_windows_map.cmake).
add_custom_command(TARGET kelvarin-size POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_BINARY_DIR}/kelvarin-size.map -P ${CMAKE_SOURCE_DIR}/tools/pack/check_windows_map.cmake
  VERBATIM)

# The packer runs on the build machine: it is compiled here by the build
# machine's compiler (this build's compiler makes Windows programs), with
# the build machine's liblzma.
find_program(KLV_HOST_CXX NAMES c++ g++ REQUIRED)
set(pack_dir ${CMAKE_SOURCE_DIR}/tools/pack)
set(host_pack ${CMAKE_BINARY_DIR}/host/pack)
set(host_pack_sources ${pack_dir}/packer.cpp ${pack_dir}/cm_encoder.cpp ${pack_dir}/cm_decoder.cpp
    ${pack_dir}/lzma_decoder.cpp ${pack_dir}/x86_branches.cpp)
add_custom_command(
  OUTPUT ${host_pack}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${KLV_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR}/src -I${pack_dir} ${host_pack_sources}
          -llzma -pthread -o ${host_pack}
  DEPENDS ${host_pack_sources} ${pack_dir}/cm_encoder.h ${pack_dir}/cm_model.h ${pack_dir}/cm_stream.h
          ${pack_dir}/lzma_decoder.h ${pack_dir}/x86_branches.h
  COMMENT "Building the packer for the build machine"
  VERBATIM)

# kelvarin-64k.exe: kelvarin-size.exe packed behind the PE stub
# (stub_windows.cpp), as klv_pack_program does it for Linux: a payload for
# each coder, a stub linked for each with that coder's decoder alone, the
# smaller pair chosen (both kept as .cm and .lzma, their sizes in .sizes).
# The stub is compiled apart from the build's flags: no C library, no
# start-up code, kernel32 alone; loops stay loops; its fixed base is not
# the program's (0x10000000 against 0x140000000), so that the program's
# address is free when the stub places it there.
set(stripped ${CMAKE_BINARY_DIR}/kelvarin-size.stripped.exe)
set(payload ${CMAKE_BINARY_DIR}/kelvarin-64k.payload)
set(packed ${CMAKE_BINARY_DIR}/kelvarin-64k.exe)
add_custom_command(
  OUTPUT ${payload}.cm ${payload}.cm.h ${payload}.lzma ${payload}.lzma.h
  # strip writes the time of the day into the PE header unless told a
  # date: a fixed one, so that the same program packs to the same bytes.
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_STRIP} --strip-all -o ${stripped} $<TARGET_FILE:kelvarin-size>
  COMMAND ${host_pack} ${stripped} ${payload}
  DEPENDS kelvarin-size ${host_pack}
  COMMENT "Packing kelvarin-size.exe"
  VERBATIM)
set(stub_headers ${pack_dir}/cm_stream.h ${pack_dir}/cm_model.h ${pack_dir}/lzma_decoder.h ${pack_dir}/x86_branches.h
    ${pack_dir}/stub_payload.h)
foreach(coder cm lzma)
  if(coder STREQUAL "cm")
    set(decoder ${pack_dir}/cm_decoder.cpp)
  else()
    set(decoder ${pack_dir}/lzma_decoder.cpp)
  endif()
  add_custom_command(
    OUTPUT ${payload}.${coder}.stub
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -Os -ffreestanding -fno-exceptions -fno-rtti
            -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
            -fno-tree-loop-distribute-patterns -fno-ident -ffunction-sections
            -include ${payload}.${coder}.h -DKLV_PROGRAM_NAME=\"kelvarin-64k\" -I${pack_dir}
            ${pack_dir}/stub_windows.cpp ${pack_dir}/x86_branches.cpp ${decoder}
            -nostdlib -s -mwindows -Wl,-e,stubEntry -Wl,--gc-sections -Wl,--image-base=0x10000000
            -Wl,--disable-dynamicbase -Wl,--disable-high-entropy-va -Wl,--disable-reloc-section
            -Wl,--no-insert-timestamp -lkernel32 -lgcc -o ${payload}.${coder}.stub.exe
    COMMAND ${CMAKE_COMMAND} -E rename ${payload}.${coder}.stub.exe ${payload}.${coder}.stub
    DEPENDS ${payload}.${coder} ${payload}.${coder}.h ${pack_dir}/stub_windows.cpp ${pack_dir}/x86_branches.cpp
            ${decoder} ${stub_headers}
    COMMENT "Linking the ${coder} stub of kelvarin-64k.exe"
    VERBATIM)
endforeach()
add_custom_command(
  OUTPUT ${packed} ${packed}.cm ${packed}.lzma ${packed}.sizes
  COMMAND ${host_pack} --finish ${packed} ${payload}.cm.stub ${payload}.lzma.stub
  DEPENDS ${host_pack} ${payload}.cm.stub ${payload}.lzma.stub
  COMMENT "Choosing the smaller packed kelvarin-64k.exe"
  VERBATIM)
add_custom_target(kelvarin-64k ALL DEPENDS ${packed})
