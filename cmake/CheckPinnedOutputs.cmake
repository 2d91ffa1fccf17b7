# Converts every sample with the plug-ins and spihost of this build and compares each output's
# SHA-256 with the pinned list (samples/outputs.sha256, written by scripts/pin-outputs). Native
# and Windows builds agreeing with each other is not enough: a fault both share fails here.
# Four files are converted at once, so that one thread's picture reaching another's output
# would fail here too.
# cmake -DBIN=folder-of-spihost-and-plug-ins -DSPIHOST=file -DSAMPLES=folder -DLIST=file
#       -DWORK=folder -DFORMATS=bmp[;png] [-DEMULATOR=wine] -P CheckPinnedOutputs.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(GLOB samples LIST_DIRECTORIES false ${SAMPLES}/*.zit ${SAMPLES}/*.pic)
list(SORT samples)

foreach(format IN LISTS FORMATS)
  execute_process(COMMAND ${EMULATOR} ${SPIHOST} convert --plugin KOBRAN.spi --plugin DESMOL.spi
                          -o ${WORK} --format ${format} -j 4 -- ${samples}
                  WORKING_DIRECTORY ${BIN} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "spihost convert --format ${format} failed (${result}):\n${errors}")
  endif()
endforeach()

file(STRINGS ${LIST} lines)
set(pinned)
set(faults)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    message(FATAL_ERROR "${LIST}: not a sha256sum line: ${line}")
  endif()
  set(expected ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  get_filename_component(extension ${name} LAST_EXT)
  string(SUBSTRING ${extension} 1 -1 extension)
  if(NOT extension IN_LIST FORMATS)
    continue()
  endif()
  list(APPEND pinned ${name})
  if(NOT EXISTS ${WORK}/${name})
    list(APPEND faults "${name}: not written")
    continue()
  endif()
  file(SHA256 ${WORK}/${name} actual)
  if(NOT actual STREQUAL expected)
    list(APPEND faults "${name}: SHA-256 ${actual}, pinned ${expected}")
  endif()
endforeach()

# An output the list does not know is a sample added without pinning what it gives.
file(GLOB written RELATIVE ${WORK} ${WORK}/*)
foreach(name IN LISTS written)
  if(NOT name IN_LIST pinned)
    list(APPEND faults "${name}: not in the pinned list")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "outputs differ from ${LIST} (scripts/pin-outputs writes it anew):\n  ${report}")
endif()
list(LENGTH pinned count)
message(STATUS "${count} outputs match ${LIST}")
file(REMOVE_RECURSE ${WORK})
