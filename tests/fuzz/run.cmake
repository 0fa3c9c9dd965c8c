# One fuzz target's test: every input of its committed corpus once, then a bounded random run
# from a fixed seed. Both fail the test on any crash, leak or sanitizer report.
#   cmake -DTARGET=<fuzzer> -DCORPUS=<folder> -DRUNS=<count> -P run.cmake
file(GLOB inputs ${CORPUS}/*)
if(inputs)
  execute_process(COMMAND ${TARGET} -runs=0 -timeout=10 ${CORPUS} RESULT_VARIABLE replayed)
  if(NOT replayed EQUAL 0)
    message(FATAL_ERROR "an input of ${CORPUS} failed")
  endif()
endif()
execute_process(COMMAND ${TARGET} -runs=${RUNS} -seed=1 -max_len=4096 -timeout=10
                RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
  message(FATAL_ERROR "the random run failed")
endif()
