# cmake -DNAME=target -DPROGRAM=file -DCORPUS=folders -DREGRESSIONS=folder -DFORMAT=extensions
#       -DDICTIONARY=file -DMAX_LEN=bytes [-DFLAGS="libFuzzer flags"] -DSECONDS=n -DWORK=folder
#       -P RunFuzzer.cmake
# One libFuzzer run of a target for SECONDS (SPI_FUZZ_SECONDS in the environment overrides it:
# scripts/fuzz's long runs) on a working corpus under WORK/NAME, outside the repository so long
# runs do not bloat it, reading beside it the committed seeds and the regression inputs of its
# format. Inputs that fail are kept there as crash-*, leak-*, timeout-* or oom-* files; each run
# adds a line to WORK/NAME/runs.log.
cmake_policy(VERSION 3.25)
if(DEFINED ENV{SPI_FUZZ_SECONDS})
  set(SECONDS $ENV{SPI_FUZZ_SECONDS})
endif()
# Load allocates a 4-bit 65535 x 65535 pixel block (just under 2 GiB, zeroed and untouched) on
# its way to a refusal; more than that is a fault.
set(memoryLimitMb 2560)

set(dir ${WORK}/${NAME})
file(MAKE_DIRECTORY ${dir}/corpus)
# libFuzzer reads whole folders, and the regression folder holds every format's inputs (and its
# README): the target's own formats are copied into a folder of its own.
file(REMOVE_RECURSE ${dir}/regressions)
file(MAKE_DIRECTORY ${dir}/regressions)
list(TRANSFORM FORMAT PREPEND ${REGRESSIONS}/*. OUTPUT_VARIABLE regressionPatterns)
file(GLOB regressionInputs ${regressionPatterns})
if(regressionInputs)
  file(COPY ${regressionInputs} DESTINATION ${dir}/regressions)
endif()

separate_arguments(flags UNIX_COMMAND "${FLAGS}")
string(TIMESTAMP started %s)
execute_process(COMMAND ${PROGRAM} -max_total_time=${SECONDS} -max_len=${MAX_LEN} -dict=${DICTIONARY}
                        -rss_limit_mb=${memoryLimitMb} -malloc_limit_mb=${memoryLimitMb} -timeout=10
                        -print_final_stats=1 -artifact_prefix=${dir}/ ${flags}
                        ${dir}/corpus ${CORPUS} ${dir}/regressions
                OUTPUT_FILE ${dir}/last.log ERROR_FILE ${dir}/last.log RESULT_VARIABLE status)
string(TIMESTAMP finished %s)
math(EXPR elapsed "${finished} - ${started}")

# The last figure of each kind that libFuzzer printed.
function(last_figure variable pattern)
  file(STRINGS ${dir}/last.log lines REGEX "${pattern}")
  set(figure 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      set(figure ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${variable} ${figure} PARENT_SCOPE)
endfunction()
last_figure(executions "^stat::number_of_executed_units: *([0-9]+)")
last_figure(coverage "cov: ([0-9]+)")
last_figure(features "ft: ([0-9]+)")
file(GLOB units ${dir}/corpus/*)
list(LENGTH units units)

string(TIMESTAMP stamp "%Y-%m-%dT%H:%M:%SZ" UTC)
file(APPEND ${dir}/runs.log
     "${stamp} seconds=${elapsed} executions=${executions} cov=${coverage} ft=${features} status=${status}\n")
set(summary "${NAME}: ${executions} executions in ${elapsed} s, coverage ${coverage} edges, ${features} features, ${units} working inputs")
if(NOT status EQUAL 0)
  file(STRINGS ${dir}/last.log findings
       REGEX "^(==[0-9]+==ERROR|SUMMARY|fuzz target:|artifact_prefix|Test unit written)")
  list(JOIN findings "\n" findings)
  message(FATAL_ERROR "${summary}\n${NAME}: FAILED (status ${status}); log ${dir}/last.log\n${findings}")
endif()
message(STATUS "${summary}")
