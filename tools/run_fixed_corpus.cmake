# Runs one fuzz target on a fixed corpus (tools/fuzzing.cmake): the seeds
# copied into a fresh directory, random seed 1, RUNS inputs, no reloading of
# the corpus on a timer, and the address space not randomised (setarch -R:
# code whose branches depend on where memory lies would otherwise steer the
# mutations differently from run to run). Crashes are saved in WORK with the
# input that caused them.
#   cmake -DFUZZER=bin -DSEEDS=dir -DWORK=dir -DRUNS=n -DMAX_LEN=bytes [-DOPTIONS="..."] -P run_fixed_corpus.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
file(GLOB seeds ${SEEDS}/*)
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
find_program(setarch setarch)
set(fixed_addresses)
if(setarch)
  set(fixed_addresses ${setarch} -R)
endif()
execute_process(
  COMMAND ${fixed_addresses} ${FUZZER} -seed=1 -runs=${RUNS} -max_len=${MAX_LEN} -timeout=10 -rss_limit_mb=2048
          -artifact_prefix=${WORK}/ -print_final_stats=1 -reload=0 ${options} ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (status ${result}); the input is saved in ${WORK}")
endif()
