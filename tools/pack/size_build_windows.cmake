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
# src/app/show/entry_win32.cpp), unwind tables, relocations (a fixed image
# base: the stub places the program there) and the icon, version and
# manifest resources, which the normal kelvarin.exe keeps.

# The codegen choices of the Linux size build (size_build.cmake), for the
# same reasons; -fno-pie is meaningless for a PE image and left out.
set(KLV_SIZE_CODEGEN -fno-schedule-insns2 -fno-peephole2 -fno-caller-saves -fno-expensive-optimizations
    -fno-ipa-sra -fno-shrink-wrap -fno-if-conversion -fno-if-conversion2 -fno-move-loop-invariants
    -fno-combine-stack-adjustments -fno-defer-pop -fno-tree-forwprop -fno-gcse-lm -fno-tree-loop-im
    -fno-code-hoisting -fno-cse-follow-jumps -fno-rerun-cse-after-loop -fno-ira-hoist-pressure
    -fno-tree-loop-ivcanon)
# No -fdata-sections: for this target GCC then puts zero-filled objects in
# sections of initialised data (.data$name), 1.4 MB of zeros in the file;
# without it they are in .bss, and the link-time optimisation drops what
# nothing reaches anyway.
set(KLV_SIZE_COMPILE -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -ffunction-sections -fno-stack-protector -fno-ident -fno-math-errno ${KLV_SIZE_CODEGEN})
# The image: at a fixed base of its own (0x400000, below the stub's) with
# no relocation section and no address-space randomisation, no time stamp,
# a section alignment of one page as every loader expects. No automatic
# imports of data: they need the run-time's start-up to patch the code
# (its pseudo-relocations), so a symbol that would need one is an error
# of the link, not a jump into the import table.
set(KLV_SIZE_IMAGE_BASE 0x400000)
set(KLV_SIZE_LINK -s -nostartfiles -Wl,-e,showEntry -Wl,--gc-sections -Wl,--image-base=${KLV_SIZE_IMAGE_BASE}
    -Wl,--disable-dynamicbase -Wl,--disable-high-entropy-va -Wl,--disable-reloc-section -Wl,--no-insert-timestamp
    -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc -flto-partition=one)

include(CheckIPOSupported)
check_ipo_supported(RESULT klv_lto OUTPUT klv_lto_why LANGUAGES CXX)
if(NOT klv_lto)
  message(FATAL_ERROR "the size build needs link-time optimisation: ${klv_lto_why}")
endif()

function(klv_size_target target)
  target_compile_options(${target} PRIVATE ${KLV_SIZE_COMPILE})
  target_compile_definitions(${target} PRIVATE KELVARIN_SIZE_BUILD)
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
endfunction()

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
               ${CMAKE_SOURCE_DIR}/src/app/show/show_options.cpp ${CMAKE_SOURCE_DIR}/src/app/show/entry_win32.cpp)
target_link_libraries(kelvarin-size PRIVATE kelvarin_win32)
target_compile_options(kelvarin-size PRIVATE ${KLV_SOURCE_WARNINGS})
target_link_options(kelvarin-size PRIVATE ${KLV_SIZE_COMPILE} ${KLV_SIZE_LINK})
klv_size_target(kelvarin-size)
