# Helpers that keep each area's CMake short: sources are picked up by folder, so adding
# a file needs no edit here.

# vx_glob_sources(<var> <dir>...): every .cpp/.c below the folders.
function(vx_glob_sources var)
  set(found)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND found ${s})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# vx_split_switched_sources(<switched var> <common var> <source>...): the sources that name the
# build switch VX_PHOTO_EXTENSION (built once for the application and once for the Photos
# extension) and the others (built once for both).
function(vx_split_switched_sources switched common)
  set(on)
  set(off)
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} hit REGEX "VX_PHOTO_EXTENSION" LIMIT_COUNT 1)
    if(hit)
      list(APPEND on ${f})
    else()
      list(APPEND off ${f})
    endif()
  endforeach()
  set(${switched} ${on} PARENT_SCOPE)
  set(${common} ${off} PARENT_SCOPE)
endfunction()

# vx_add_test_area(<name> <dir> LIBS <targets>...): one GoogleTest program for the folder.
function(vx_add_test_area name dir)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE s CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT s)
    return()
  endif()
  add_executable(${name} ${s})
  target_link_libraries(${name} PRIVATE ${A_LIBS} vx_test_support GTest::gtest GTest::gmock GTest::gtest_main vx_warnings)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${VX_TEST_DISCOVERY_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "VX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${VX_TEST_TIME_LIMIT})
endfunction()
