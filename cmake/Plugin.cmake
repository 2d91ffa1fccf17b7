# add_spi_plugin(NAME SOURCE DEF LIBRARIES...): a plug-in module NAME.spi that exports the
# five entry points by their plain names and nothing else.
function(add_spi_plugin name source def)
  add_library(${name} MODULE ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".spi")
  if(WIN32)
    target_sources(${name} PRIVATE ${def})
  else()
    # Template instances of the standard library would otherwise be exported beside them.
    target_link_options(${name} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/plugin.map)
  endif()
  if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    # Sanitizer runtimes come from the host program, so only a plain module can insist.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(SPI_BUILD_TESTS)
    if(WIN32)
      set(tool ${CMAKE_OBJDUMP})
    else()
      find_program(tool NAMES nm REQUIRED)
    endif()
    add_test(NAME ${name}-exports
             COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${name}> -DTOOL=${tool}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  endif()
endfunction()
