# Helpers that turn a top-level area of the source tree into an OBJECT library,
# one GoogleTest executable and its benchmark sources.
#
# Every engine class and script class registers itself from a static initialiser,
# so libraries are OBJECT libraries: the linker never drops an object file.

set(KELVO_TEST_SHARDS 8)
math(EXPR KELVO_TEST_SHARDS_LAST "${KELVO_TEST_SHARDS} - 1")

set_property(GLOBAL PROPERTY KELVO_LIBRARIES "")
set_property(GLOBAL PROPERTY KELVO_BENCH_SOURCES "")

# kelvo_area(<name> DIRS <dir>... [SCRIPT] [LIBS <link libs>...])
#   Builds kelvo_<name> from every .cpp under the dirs except Tests/ and Testing/ folders,
#   and <name>-tests from every Tests/*Tests.cpp under them.
function(kelvo_area name)
  cmake_parse_arguments(A "SCRIPT" "" "DIRS;LIBS" ${ARGN})
  set(srcs "")
  set(tests "")
  set(benches "")
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
    foreach(f ${s})
      if(f MATCHES "/Tests/[^/]*Tests\\.cpp$")
        list(APPEND tests ${f})
      elseif(f MATCHES "/Tests/[^/]*Bench\\.cpp$")
        list(APPEND benches ${f})
      elseif(f MATCHES "/Tests/")
        list(APPEND tests ${f})
      elseif(f MATCHES "/Testing/")
        # test support: built into kelvo_testsupport
      else()
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()

  set(lib kelvo_${name})
  if(srcs)
    add_library(${lib} OBJECT ${srcs})
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
    if(A_SCRIPT)
      target_compile_options(${lib} PRIVATE ${KELVO_SCRIPT_FLAGS})
    endif()
    if(A_LIBS)
      target_link_libraries(${lib} PUBLIC ${A_LIBS})
    endif()
    set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES ${lib})
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVO_BENCH_SOURCES ${benches})
  set_property(GLOBAL PROPERTY KELVO_TESTS_${name} "${tests}")
  set_property(GLOBAL APPEND PROPERTY KELVO_AREAS ${name})
endfunction()

# Called once all areas are declared: every test executable links every library
# and the shared test support (Runtime/Testing: the test main and harnesses).
function(kelvo_finish_tests)
  get_property(libs GLOBAL PROPERTY KELVO_LIBRARIES)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Runtime/Testing/*.cpp)
  add_library(kelvo_testsupport OBJECT ${support})
  target_include_directories(kelvo_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kelvo_testsupport PUBLIC GTest::gtest GTest::gmock)
  get_property(areas GLOBAL PROPERTY KELVO_AREAS)
  foreach(area ${areas})
    get_property(tests GLOBAL PROPERTY KELVO_TESTS_${area})
    if(NOT tests)
      continue()
    endif()
    set(exe ${area}-tests)
    add_executable(${exe} ${tests} $<TARGET_OBJECTS:kelvo_testsupport>)
    target_link_libraries(${exe} PRIVATE ${libs} GTest::gtest GTest::gmock Threads::Threads ${CMAKE_DL_LIBS})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
    # Test files of one area may define helpers with the same names.
    set_target_properties(${exe} PROPERTIES UNITY_BUILD OFF)
    # One process per test costs a second of start-up under the sanitizers; shards keep
    # the cores busy with few processes, and each shard still has its own timeout.
    foreach(shard RANGE 0 ${KELVO_TEST_SHARDS_LAST})
      add_test(NAME ${exe}-${shard} COMMAND ${exe})
      set_tests_properties(${exe}-${shard} PROPERTIES
        TIMEOUT 600
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${KELVO_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};MESA_SHADER_CACHE_DISABLE=true")
    endforeach()
  endforeach()
endfunction()

function(kelvo_finish_bench)
  get_property(libs GLOBAL PROPERTY KELVO_LIBRARIES)
  get_property(benches GLOBAL PROPERTY KELVO_BENCH_SOURCES)
  if(NOT benches)
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: kelvo-bench is not built")
    return()
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    add_executable(kelvo-bench ${benches})
  else()
    add_executable(kelvo-bench EXCLUDE_FROM_ALL ${benches})
  endif()
  target_link_libraries(kelvo-bench PRIVATE ${libs} benchmark::benchmark benchmark::benchmark_main Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(kelvo-bench PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(kelvo-bench PROPERTIES UNITY_BUILD OFF)
endfunction()
