# What the size builds of both systems share (size_build.cmake for Linux,
# size_build_windows.cmake for Windows, each including this file): the
# code generation that compresses better, link-time optimisation, and
# klv_size_target with each system's KLV_SIZE_COMPILE.

# Code that compresses better: the packed program is what counts, not the
# linked one. Each pass left out here makes the linked program a little
# larger or no smaller, but its code more regular and so shorter after
# LZMA (measured one by one on the packed size, 4.7 KB in all; the largest
# share, about 2.5 KB, is the second instruction scheduling, which reorders
# otherwise alike instruction sequences differently in every function).
# None of them changes what the arithmetic computes: they reorder,
# combine or move instructions, registers and stack slots.
set(KLV_SIZE_CODEGEN -fno-schedule-insns2 -fno-peephole2 -fno-caller-saves -fno-expensive-optimizations
    -fno-ipa-sra -fno-shrink-wrap -fno-if-conversion -fno-if-conversion2 -fno-move-loop-invariants
    -fno-combine-stack-adjustments -fno-defer-pop -fno-tree-forwprop -fno-gcse-lm -fno-tree-loop-im
    -fno-code-hoisting -fno-cse-follow-jumps -fno-rerun-cse-after-loop -fno-ira-hoist-pressure
    -fno-tree-loop-ivcanon)

include(CheckIPOSupported)
check_ipo_supported(RESULT klv_lto OUTPUT klv_lto_why LANGUAGES CXX)
if(NOT klv_lto)
  message(FATAL_ERROR "the size build needs link-time optimisation: ${klv_lto_why}")
endif()

# klv_size_target(TARGET): the size flags on one of the show's targets.
function(klv_size_target target)
  target_compile_options(${target} PRIVATE ${KLV_SIZE_COMPILE})
  target_compile_definitions(${target} PRIVATE KELVARIN_SIZE_BUILD)
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
endfunction()
