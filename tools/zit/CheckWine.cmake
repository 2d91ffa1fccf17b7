# zit.exe under Wine, as a person on Windows runs it: every sample texture made anew from its
# picture, byte for byte; a picture of each source format into the texture the native tool
# makes of it; "-" both ways in binary mode; a folder run past a hostile file; refusals.
# cmake -DEMULATOR=wine -DZIT=zit.exe -DSOURCE=folder -DWORK=folder -P CheckWine.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(samples ${SOURCE}/samples)
set(seeds ${SOURCE}/fuzz/corpus/picture)

# Runs zit.exe with the arguments after `status` (the standard input from the file INPUT, the
# output into the file OUTPUT when given) and checks its exit status; sets `output` and `errors`.
function(run_zit status)
  cmake_parse_arguments(PARSE_ARGV 1 RUN "" "INPUT;OUTPUT" "")
  set(streams ERROR_VARIABLE errors)
  if(RUN_INPUT)
    list(APPEND streams INPUT_FILE ${RUN_INPUT})
  endif()
  if(RUN_OUTPUT)
    list(APPEND streams OUTPUT_FILE ${RUN_OUTPUT})
  else()
    list(APPEND streams OUTPUT_VARIABLE output)
  endif()
  execute_process(COMMAND ${EMULATOR} ${ZIT} ${RUN_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE result ${streams})
  if(NOT result EQUAL status)
    message(FATAL_ERROR "zit ${RUN_UNPARSED_ARGUMENTS}: exit status ${result}, expected ${status}; stderr:\n${errors}")
  endif()
  set(errors "${errors}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_same_file made expected)
  file(SHA256 ${made} madeHash)
  file(SHA256 ${expected} expectedHash)
  if(NOT madeHash STREQUAL expectedHash)
    message(FATAL_ERROR "${made} is not byte for byte ${expected}")
  endif()
endfunction()

# Every sample is what zit import makes of samples/src/tile.png: the PNG reader, the palettes,
# the mipmaps (floating point, in 32-bit code too) and the writer as natively.
file(GLOB sampleTextures RELATIVE ${samples} ${samples}/tile-*.zit)
foreach(texture IN LISTS sampleTextures)
  string(REGEX REPLACE "^tile-(.*)\\.zit$" "\\1" format ${texture})
  set(options)
  if(format MATCHES "-mipmaps$")
    string(REGEX REPLACE "-mipmaps$" "" format ${format})
    set(options --mipmaps)
  endif()
  run_zit(0 import ${samples}/src/tile.png ${texture} --format ${format} ${options})
  expect_same_file(${WORK}/${texture} ${samples}/${texture})
endforeach()

# A picture of each source format read by the bytes: the SHA-256 of the ARGB8888 texture the
# native zit import makes of it.
set(sourceTextures
    "5x3-rle.tga=91598af7b2f704bf3074ec96f0532447ce2eb24b930b04fbac07e35ca6f3c890"
    "5x3-top-down.tga=91598af7b2f704bf3074ec96f0532447ce2eb24b930b04fbac07e35ca6f3c890"
    "5x3.bmp=8726a9698d6da5d504590397d17465f1da0861693e30ee18fa9885ecf183794e"
    "5x3.jpg=c3ce0e5f77125e041eedb9c3784825d0cea5f574620bf14d9eb6e0a94c9fe2b4"
    "5x3-gray-progressive.jpg=a0ed3b9ab59cffc660dcf6e68b10969a972378d656943e214e80709820b13e19"
    "4x2-palette-trns.png=23254f1559e40306fb6b70eda438d3075a14a77e4dbdaf6cdbd222d5b61fb6b1"
    "2x2-rgb16.png=1afa34a39759522e25e96e0b1d7a41dff040a8d9e11a97abf6d6b0254b27e6bd")
foreach(entry IN LISTS sourceTextures)
  string(REGEX REPLACE "=.*" "" picture ${entry})
  string(REGEX REPLACE ".*=" "" expected ${entry})
  run_zit(0 import ${seeds}/${picture} ${picture}.zit --format argb8888)
  file(SHA256 ${WORK}/${picture}.zit made)
  if(NOT made STREQUAL expected)
    message(FATAL_ERROR "zit.exe made ${made} of ${picture}, the native zit ${expected}")
  endif()
endforeach()

# "-" in binary mode: a PNG read from the standard input (its signature's "\r\n" and 0x1A would
# turn into "\n" and the end of the input in text mode), and one written to the standard output
# (text mode would turn its "\n" into "\r\n").
run_zit(0 import - from-stream.zit --format argb8888 INPUT ${seeds}/4x2-palette-trns.png)
expect_same_file(${WORK}/from-stream.zit ${WORK}/4x2-palette-trns.png.zit)
run_zit(0 export ${samples}/tile-argb8888.zit exported.png)
run_zit(0 export ${samples}/tile-argb8888.zit - OUTPUT ${WORK}/streamed.png)
expect_same_file(${WORK}/streamed.png ${WORK}/exported.png)
# The exported PNG holds the texture's pixels: imported again, it makes the same texture.
run_zit(0 import exported.png again.zit --format argb8888)
expect_same_file(${WORK}/again.zit ${samples}/tile-argb8888.zit)

# A folder run goes on past a hostile file, says which failed and why, and exits with 1; a
# second run converts nothing.
file(MAKE_DIRECTORY ${WORK}/tree/a/b)
file(COPY_FILE ${seeds}/5x3.bmp ${WORK}/tree/a/one.bmp)
file(COPY_FILE ${seeds}/5x3.jpg ${WORK}/tree/a/b/two.jpg)
file(COPY_FILE ${SOURCE}/fuzz/regressions/zit_import-jpeg-huffman-table-over-256-codes.picture
     ${WORK}/tree/a/b/hostile.jpg)
# Windows' C runtime tells a file's time to the second, and an output is up to date only when
# strictly newer than its source, so an output made in the second its source was copied is
# converted again (the safe way to be unsure): the sources are given a second of their own.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 2)
run_zit(1 import -r tree -o out --format rgb565 -j 2)
if(NOT errors MATCHES "hostile\\.jpg" OR NOT EXISTS ${WORK}/out/a/one.zit OR NOT EXISTS ${WORK}/out/a/b/two.zit
   OR EXISTS ${WORK}/out/a/b/hostile.zit)
  message(FATAL_ERROR "the folder run did not convert the good files and refuse the hostile one:\n${errors}")
endif()
run_zit(1 import -r tree -o out --format rgb565)
if(NOT output MATCHES "0 converted")
  message(FATAL_ERROR "a second folder run converted again:\n${output}")
endif()

# Refusals name the file and the reason, in Windows' words where the system gives it.
run_zit(1 import missing.tga never.zit --format rgb565)
if(NOT errors MATCHES "missing\\.tga: [A-Za-z]")
  message(FATAL_ERROR "a missing picture was not named with a reason:\n${errors}")
endif()
run_zit(1 import ${SOURCE}/fuzz/regressions/zit_import-jpeg-huffman-table-over-256-codes.picture never.zit
        --format rgb565)
if(NOT errors MATCHES "bad DHT header" OR EXISTS ${WORK}/never.zit)
  message(FATAL_ERROR "a JPEG with an oversized Huffman table was not refused:\n${errors}")
endif()
file(REMOVE_RECURSE ${WORK})
