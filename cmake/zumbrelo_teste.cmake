# zumbrelo_teste(NOME SOURCES ... LIBS ... [DISCOVERY_TIMEOUT s] [PROPERTIES ...])
#
# A GoogleTest executable built from SOURCES and linked with LIBS, whose tests CTest
# discovers (with PROPERTIES set on each). Nothing is made when ZUMBRELO_BUILD_TESTS is off.
# Every parameterised suite names its cases, so a test's name is that name alone: without
# NO_PRETTY_VALUES, CMake appends the parameter's bytes, padding included, which change from
# build to build and break `ctest -R`.
function(zumbrelo_teste nome)
  if(NOT ZUMBRELO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "SOURCES;LIBS;PROPERTIES")
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  add_executable(${nome} ${arg_SOURCES})
  target_link_libraries(${nome} PRIVATE ${arg_LIBS})
  if(arg_PROPERTIES)
    gtest_discover_tests(${nome} DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT} NO_PRETTY_VALUES PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${nome} DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT} NO_PRETTY_VALUES)
  endif()
endfunction()
