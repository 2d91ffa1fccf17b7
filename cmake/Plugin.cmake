# add_spi_plugin(NAME SOURCE DEF LIBRARIES...): a plug-in module NAME.spi that exports the
# five entry points by their plain names and nothing else.
function(add_spi_plugin name source def)
  add_library(${name} MODULE ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".spi")
  if(WIN32)
    target_sources(${name} PRIVATE ${def})
  elseif(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    # Sanitizer runtimes come from the host program, so only a plain module can insist.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
