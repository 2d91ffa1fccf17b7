# spihost.exe under Wine refuses outputs that are inputs or collide, where Windows tells files
# apart otherwise than POSIX: by file index, and by names that ignore case.
# cmake -DSPIHOST=exe -DPLUGIN=KOBRAN.spi -DSAMPLE=texture.zit -DWORK=folder -P CheckRefusals.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/d1 ${WORK}/d2)
file(COPY_FILE ${SAMPLE} ${WORK}/t.zit)
file(COPY_FILE ${SAMPLE} ${WORK}/d1/same.zit)
file(COPY_FILE ${SAMPLE} ${WORK}/d2/SAME.ZIT)
file(COPY_FILE ${PLUGIN} ${WORK}/KOBRAN.spi)
file(WRITE ${WORK}/t.zit.bmp "old output")

function(expect_run status message)
  execute_process(COMMAND wine ${SPIHOST} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL status OR NOT errors MATCHES "${message}")
    message(FATAL_ERROR "spihost ${ARGN}: exit status ${result}, expected ${status}; stderr:\n${errors}")
  endif()
endfunction()

# The output t.zit.bmp is the input T.ZIT.BMP.
expect_run(2 "which is the input T.ZIT.BMP" convert --plugin KOBRAN.spi t.zit T.ZIT.BMP)
# out/same.zit.bmp and out/SAME.ZIT.bmp are one file.
expect_run(2 "d1/same.zit and d2/SAME.ZIT would both be written" convert --plugin KOBRAN.spi d1/same.zit d2/SAME.ZIT -o out)
# The system's reason, in Windows' words.
expect_run(1 "missing.zit: [A-Za-z]" convert --plugin KOBRAN.spi missing.zit)
expect_run(1 "cannot load not-there.spi: [A-Za-z]" info not-there.spi)
file(READ ${WORK}/t.zit.bmp kept)
if(NOT kept STREQUAL "old output" OR EXISTS ${WORK}/out)
  message(FATAL_ERROR "a refused conversion wrote something")
endif()
# A bare name is written beside itself, replacing the old output.
expect_run(0 "" convert --plugin KOBRAN.spi t.zit)
file(READ ${WORK}/t.zit.bmp written LIMIT 2)
if(NOT written STREQUAL "BM")
  message(FATAL_ERROR "t.zit.bmp was not replaced by the conversion")
endif()
file(REMOVE_RECURSE ${WORK})
