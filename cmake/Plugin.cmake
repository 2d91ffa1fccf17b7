# add_spi_plugin(NAME EXPORTS DEF): a plug-in module NAME.spi made of the OBJECT library EXPORTS
# (the five entry points, which the fuzz targets link too) and the libraries it carries,
# exporting those five by their plain names and nothing else.
function(add_spi_plugin name exports def)
  add_library(${name} MODULE)
  target_link_libraries(${name} PRIVATE ${exports})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".spi")
  if(WIN32)
    target_sources(${name} PRIVATE ${def})
  else()
    # Template instances of the standard library would otherwise be exported beside them.
    target_link_options(${name} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/plugin.map)
  endif()
  if(NOT WIN32 AND SPI_SANITIZER STREQUAL "none")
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

# add_version_resource(TARGET DESCRIPTION expr [HEADER file]): on Windows, gives TARGET a
# version resource: the project version, and as FileDescription the C string expression
# `expr` (a quoted string, or a macro of HEADER, which the resource includes).
function(add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 VERSION "" "DESCRIPTION;HEADER" "")
  get_target_property(type ${target} TYPE)
  set(VERSION_INTERNAL_NAME ${target})
  if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
    set(VERSION_FILE_TYPE VFT_DLL)
    # A plug-in's suffix is .spi; other DLLs keep the platform's.
    get_target_property(suffix ${target} SUFFIX)
    if(NOT suffix)
      set(suffix ${CMAKE_SHARED_MODULE_SUFFIX})
    endif()
    set(VERSION_FILE_NAME ${target}${suffix})
  else()
    set(VERSION_FILE_TYPE VFT_APP)
    # A program's file may be named otherwise than its target (zit.exe is zittool's).
    get_target_property(outputName ${target} OUTPUT_NAME)
    if(outputName)
      set(VERSION_INTERNAL_NAME ${outputName})
    endif()
    set(VERSION_FILE_NAME ${VERSION_INTERNAL_NAME}.exe)
  endif()
  set(VERSION_HEADER_LINE "")
  if(VERSION_HEADER)
    set(VERSION_HEADER_LINE "#include \"${PROJECT_SOURCE_DIR}/${VERSION_HEADER}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(VERSION_HEADER)
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/${VERSION_HEADER})
  endif()
  if(SPI_BUILD_TESTS)
    # Debian's python3-pefile belongs to the system's own Python.
    add_test(NAME ${target}-version-resource
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/CheckVersionInfo.py ${PROJECT_VERSION}
                     $<TARGET_FILE:${target}>)
  endif()
endfunction()
