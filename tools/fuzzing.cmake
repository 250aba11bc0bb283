# Fuzz targets, built with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (Debian packages clang and libclang-rt-14-dev),
# one per reader of outside bytes. Each tools/fuzz_* folder includes this.
#
# CTest runs every target on a fixed corpus: its seeds copied into a fresh
# directory, a fixed random seed and a fixed number of inputs, so every run
# tries the same inputs (about 20 s each). Open-ended fuzzing is run by hand:
#   build/tools/fuzz_cache/fuzz_texture_cache -max_total_time=600 CORPUS SEEDS

set(KLV_FUZZ_ENABLED FALSE)
# klv_fuzz_skipped(REASON): says once per configuration why there are no
# fuzz targets, though every fuzz folder includes this file.
function(klv_fuzz_skipped reason)
  get_property(said GLOBAL PROPERTY KLV_FUZZ_SKIP_SAID)
  if(NOT said)
    message(STATUS "fuzz targets skipped: ${reason}")
    set_property(GLOBAL PROPERTY KLV_FUZZ_SKIP_SAID TRUE)
  endif()
endfunction()
# The targets are built by the host's clang and their seeds by a first run
# of the tools: in a cross build neither runs here, and the host build
# fuzzes the same code.
if(CMAKE_CROSSCOMPILING)
  klv_fuzz_skipped("cross build (the host build has them)")
  return()
endif()
find_program(KLV_FUZZ_CLANGXX NAMES clang++ clang++-14)
if(NOT KLV_FUZZ_CLANGXX)
  klv_fuzz_skipped("clang++ not found (Debian: clang libclang-rt-14-dev)")
  return()
endif()
# clang without its fuzzer and sanitizer runtimes cannot link a target; the
# answer is kept for the other folders and later configurations.
if(NOT DEFINED CACHE{KLV_FUZZ_LINKS})
  set(probe ${CMAKE_BINARY_DIR}/fuzz_probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${KLV_FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${CMAKE_BINARY_DIR}/fuzz_probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(KLV_FUZZ_LINKS TRUE CACHE INTERNAL "clang++ links libFuzzer targets")
  else()
    set(KLV_FUZZ_LINKS FALSE CACHE INTERNAL "clang++ links libFuzzer targets")
  endif()
endif()
if(NOT KLV_FUZZ_LINKS)
  klv_fuzz_skipped("clang++ cannot link a libFuzzer target (Debian: libclang-rt-14-dev)")
  return()
endif()
set(KLV_FUZZ_ENABLED TRUE)
set(KLV_FUZZ_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_fixed_corpus.cmake)

# klv_fuzz_target(NAME SOURCES file... [DEPENDS file...] [LIBS flag...]):
# builds ${CMAKE_CURRENT_BINARY_DIR}/NAME with clang from the given sources,
# linked with the given libraries.
function(klv_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS;LIBS")
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${KLV_FUZZ_CLANGXX} -std=c++20 -O1 -g -ffp-contract=off -fno-sanitize-recover=all
            -fsanitize=fuzzer,address,undefined -I${CMAKE_SOURCE_DIR}/src ${arg_SOURCES} ${arg_LIBS} -o ${binary}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    COMMENT "Building the fuzz target ${name} with clang"
    VERBATIM)
endfunction()

# klv_fuzz_test(NAME SEEDS dir RUNS n [MAX_LEN bytes] [OPTIONS flag...]):
# the CTest entry running NAME's fixed corpus.
function(klv_fuzz_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SEEDS;RUNS;MAX_LEN" "OPTIONS")
  if(NOT arg_MAX_LEN)
    set(arg_MAX_LEN 4096)
  endif()
  string(REPLACE ";" " " options "${arg_OPTIONS}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DFUZZER=${CMAKE_CURRENT_BINARY_DIR}/${name} -DSEEDS=${arg_SEEDS}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}.run -DRUNS=${arg_RUNS} -DMAX_LEN=${arg_MAX_LEN}
            "-DOPTIONS=${options}" -P ${KLV_FUZZ_RUNNER})
endfunction()
