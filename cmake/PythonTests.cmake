# spi_add_python_tests(NAME SCRIPT [ARGS arg...])
#
# Registers each test method of a Python unittest script as a ctest test of its own, named
# NAME.CLASS.METHOD, so that ctest lists behaviours rather than one script. Each test runs
# `/usr/bin/python3 SCRIPT ARGS... CLASS.METHOD`: the script takes its own arguments first and
# hands the rest to unittest.main. The names are read from the script's source (a class at the
# line's start, a `def test_...` indented by four spaces), so configuring runs no Python; an edit
# of the script configures again.
#
# Debian's Python has no sanitizer runtime: the AddressSanitizer build preloads clang's shared
# one (leaks are Python's own, so not reported); ThreadSanitizer's cannot be preloaded, so that
# build registers nothing.
function(spi_add_python_tests name script)
  cmake_parse_arguments(PARSE_ARGV 2 python "" "" "ARGS")
  if(SPI_SANITIZER STREQUAL "thread")
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(STRINGS ${script} lines REGEX "^(class [A-Za-z0-9_]+\\(|    def test_[A-Za-z0-9_]+\\()")
  set(tests)
  foreach(line IN LISTS lines)
    if(line MATCHES "^class ([A-Za-z0-9_]+)\\(")
      set(class ${CMAKE_MATCH_1})
    elseif(line MATCHES "^    def (test_[A-Za-z0-9_]+)\\(")
      add_test(NAME ${name}.${class}.${CMAKE_MATCH_1}
               COMMAND /usr/bin/python3 ${script} ${python_ARGS} ${class}.${CMAKE_MATCH_1})
      list(APPEND tests ${name}.${class}.${CMAKE_MATCH_1})
    endif()
  endforeach()
  # A script whose methods the pattern misses would otherwise pass by running nothing.
  if(NOT tests)
    message(FATAL_ERROR "${script}: no unittest method `def test_...` found")
  endif()
  if(SPI_SANITIZER STREQUAL "address")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE asanRuntime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT
      "LD_PRELOAD=${asanRuntime};ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1")
  endif()
endfunction()
