# Installs the build into a fresh prefix, checks every file is in its place, and converts a
# sample with the installed spihost without --plugin: it must find the installed plug-ins
# from its own path, whatever the prefix.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected ${BIN_DIR}/spihost ${BIN_DIR}/zit ${PLUGIN_DIR}/KOBRAN.spi ${PLUGIN_DIR}/DESMOL.spi
             ${DATA_DIR}/mime/packages/kobran-desmol.xml)
# Each package's own copyright and changelog.
foreach(package IN LISTS DOC_PACKAGES)
  list(APPEND expected ${DATA_DIR}/doc/${package}/copyright ${DATA_DIR}/doc/${package}/changelog.gz)
endforeach()
if(MAN_DIR)
  list(APPEND expected ${MAN_DIR}/spihost.1.gz ${MAN_DIR}/zit.1.gz)
endif()
if(PIXBUF_DIR)
  list(APPEND expected ${PIXBUF_DIR}/libpixbufloader-zit.so ${PIXBUF_DIR}/libpixbufloader-pic.so
       ${DATA_DIR}/thumbnailers/kobran-desmol.thumbnailer)
endif()
foreach(qtDir IN LISTS QT_DIRS)
  list(APPEND expected ${qtDir}/libqzit.so)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

foreach(sample tile-argb4444.zit rle-rgba.pic)
  file(COPY ${SAMPLES}/${sample} DESTINATION ${WORK})
  execute_process(COMMAND ${prefix}/${BIN_DIR}/spihost convert ${WORK}/${sample}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/${sample}.bmp)
    message(FATAL_ERROR "the installed spihost did not convert ${sample} (${result}): ${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
