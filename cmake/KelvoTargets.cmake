# Helpers that turn a top-level area of the source tree into an OBJECT library,
# one GoogleTest executable and its benchmark sources.
#
# Every engine class and script class registers itself from a static initialiser,
# so libraries are OBJECT libraries: the linker never drops an object file.

set(KELVO_TEST_SHARDS 8)
set(KELVO_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")
# Test files are heavy to compile (every test macro expands to a class); small batches keep a
# cold build's last batch from running alone for minutes.
set(KELVO_UNITY_TEST_BATCH_SIZE 4 CACHE STRING "Test files per unity batch")
set(KELVO_UNITY_DIR ${CMAKE_BINARY_DIR}/unity)
# Test files are batched by the same rule as the libraries: a file that opens its helpers'
# namespace at file scope closes its batch, so no later member sees those names.
option(KELVO_UNITY_TESTS "Unity batches for test sources as well" ON)
math(EXPR KELVO_TEST_SHARDS_LAST "${KELVO_TEST_SHARDS} - 1")

set_property(GLOBAL PROPERTY KELVO_LIBRARIES "")
set_property(GLOBAL PROPERTY KELVO_BENCH_SOURCES "")

# kelvo_unity_sources(<batch name> <out var> <source>... [ALONE <source>...])
#   With KELVO_UNITY: sets <out var> to batch files that each include up to
#   KELVO_UNITY_BATCH_SIZE of the sources, plus the ALONE sources (files that do not compile
#   together with others) as themselves. Without it: the sources.
#   A batch includes its members by their path from the source root (an include directory
#   of every target), so the batch text, and the object compiled from it, is the same in
#   every clone: ccache, with base_dir at the source root, shares it between clones.
#   A file-scope `using namespace` lasts to the end of the batch, so a member joins a batch
#   only when every namespace that earlier members opened is one it opens itself: it sees
#   the names it would see alone. Members are ordered by the namespaces they open, then by
#   path, so files that open none or the same ones share batches. A member with an unnamed
#   namespace at file scope counts as opening a namespace of its own.
#   Batch files are rewritten only when their text changes, so a re-configure rebuilds
#   nothing by itself.
function(kelvo_unity_sources batch out)
  cmake_parse_arguments(U "" "" "ALONE" ${ARGN})
  set(srcs ${U_UNPARSED_ARGUMENTS})
  # An area's folders may nest (Platform holds Platform/ScriptRuntime): one member each.
  list(REMOVE_DUPLICATES srcs)
  if(NOT KELVO_UNITY)
    set(${out} ${srcs} ${U_ALONE} PARENT_SCOPE)
    return()
  endif()
  # Sort key "<opened namespaces>|<path from the root>".
  set(keyed "")
  foreach(f ${srcs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    if(rel MATCHES "^\\.\\./")
      message(FATAL_ERROR "kelvo_unity_sources: ${f} is outside the source tree")
    endif()
    file(STRINGS ${f} usings REGEX "^using namespace [A-Za-z0-9_:]+;")
    list(TRANSFORM usings REPLACE "^using namespace ([A-Za-z0-9_:]+);.*" "\\1")
    # Unnamed namespaces of several members merge into one; such a member ends its batch.
    file(STRINGS ${f} unnamed REGEX "^namespace[ \t]*({.*)?$")
    if(unnamed)
      list(APPEND usings "unnamed:${rel}")
    endif()
    list(SORT usings)
    list(REMOVE_DUPLICATES usings)
    list(JOIN usings "," opened)
    list(APPEND keyed "${opened}|${rel}")
  endforeach()
  list(SORT keyed)
  set(result "")
  set(members "")
  set(active "")
  set(count 0)
  set(index 0)
  list(APPEND keyed "|") # flushes the last batch
  foreach(entry ${keyed})
    string(REGEX MATCH "^([^|]*)\\|(.*)$" unused "${entry}")
    string(REPLACE "," ";" opened "${CMAKE_MATCH_1}")
    set(rel "${CMAKE_MATCH_2}")
    set(fits ON)
    if(count EQUAL KELVO_UNITY_BATCH_SIZE OR rel STREQUAL "")
      set(fits OFF)
    endif()
    foreach(ns ${active})
      if(NOT ns IN_LIST opened)
        set(fits OFF)
      endif()
    endforeach()
    if(NOT fits AND count GREATER 0)
      set(file ${KELVO_UNITY_DIR}/${batch}/batch${index}.cpp)
      file(CONFIGURE OUTPUT ${file}
           CONTENT "// Unity batch ${index} of ${batch}, written by cmake/KelvoTargets.cmake.\n${members}"
           @ONLY)
      list(APPEND result ${file})
      set(members "")
      set(active "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
    if(NOT rel STREQUAL "")
      string(APPEND members "#include \"${rel}\"\n")
      list(APPEND active ${opened})
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  # Batches left over from a longer source list would only confuse a reader of the build tree.
  file(GLOB stale ${KELVO_UNITY_DIR}/${batch}/*)
  foreach(f ${stale})
    if(NOT f IN_LIST result)
      file(REMOVE ${f})
    endif()
  endforeach()
  # The members stay visible to IDEs; the batch compiles them.
  set_source_files_properties(${srcs} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${result} ${srcs} ${U_ALONE} PARENT_SCOPE)
endfunction()

# kelvo_area(<name> DIRS <dir>... [SCRIPT] [SCRIPT_DIRS <dir>...] [LIBS <link libs>...]
#            [TOOL] [PROGRAMS <source>...] [ASSEMBLIES <dir>=<assembly>...])
#   Builds kelvo_<name> from every .cpp under the dirs except Tests/ and Testing/ folders,
#   and <name>-tests from every Tests/*Tests.cpp under them. Code under SCRIPT_DIRS (or the
#   whole area with SCRIPT) is script code: it goes into kelvo_<name>_script, compiled with
#   the script flags; its tests join the area's test executable.
#   TOOL: the library is tool code: only the area's own tests (and the programs that name
#   it) link it, never the engine's other executables. PROGRAMS: sources holding a main,
#   left out of the library. ASSEMBLIES: script code, one OBJECT library per script assembly
#   (kelvo_<name>_<folder name>), its classes registered in the image KELVO_ASSEMBLY_NAME
#   names; the folders' tests join the area's test executable.
function(kelvo_area name)
  cmake_parse_arguments(A "SCRIPT;TOOL" "" "DIRS;SCRIPT_DIRS;LIBS;PROGRAMS;ASSEMBLIES" ${ARGN})
  set(assembly_dirs "")
  foreach(pair ${A_ASSEMBLIES})
    string(REGEX MATCH "^([^=]+)=(.+)$" unused "${pair}")
    set(adir "${CMAKE_MATCH_1}")
    set(aname "${CMAKE_MATCH_2}")
    get_filename_component(aleaf ${adir} NAME)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${adir}/*.cpp)
    set(asrcs "")
    foreach(f ${s})
      if(NOT f MATCHES "/Tests/" AND NOT f MATCHES "/Testing/")
        list(APPEND asrcs ${f})
      endif()
    endforeach()
    list(APPEND A_DIRS ${adir})
    list(APPEND assembly_dirs ${adir})
    if(asrcs)
      set(alib kelvo_${name}_${aleaf})
      kelvo_unity_sources(${alib} asrcs ${asrcs})
      add_library(${alib} OBJECT ${asrcs})
      target_include_directories(${alib} PUBLIC ${CMAKE_SOURCE_DIR})
      target_compile_options(${alib} PRIVATE ${KELVO_SCRIPT_FLAGS})
      target_compile_definitions(${alib} PRIVATE "KELVO_ASSEMBLY_NAME=\"${aname}\"")
      set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES ${alib})
    endif()
    set(A_SCRIPT ON)
  endforeach()
  set(programs "")
  foreach(p ${A_PROGRAMS})
    list(APPEND programs ${CMAKE_SOURCE_DIR}/${p})
  endforeach()
  if(A_SCRIPT_DIRS)
    set(script_srcs "")
    foreach(d ${A_SCRIPT_DIRS})
      file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
      foreach(f ${s})
        if(NOT f MATCHES "/Tests/" AND NOT f MATCHES "/Testing/")
          list(APPEND script_srcs ${f})
        endif()
      endforeach()
    endforeach()
    if(script_srcs)
      kelvo_unity_sources(kelvo_${name}_script script_srcs ${script_srcs})
      add_library(kelvo_${name}_script OBJECT ${script_srcs})
      target_include_directories(kelvo_${name}_script PUBLIC ${CMAKE_SOURCE_DIR})
      target_compile_options(kelvo_${name}_script PRIVATE ${KELVO_SCRIPT_FLAGS})
      if(A_LIBS)
        target_link_libraries(kelvo_${name}_script PUBLIC ${A_LIBS})
      endif()
      set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES kelvo_${name}_script)
    endif()
  endif()
  set(srcs "")
  set(tests "")
  set(benches "")
  foreach(d ${A_DIRS} ${A_SCRIPT_DIRS})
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
      elseif(f IN_LIST programs)
        # a program's main: built by its own executable
      else()
        set(in_script OFF)
        foreach(sd ${A_SCRIPT_DIRS} ${assembly_dirs})
          if(f MATCHES "^${CMAKE_SOURCE_DIR}/${sd}/")
            set(in_script ON)
          endif()
        endforeach()
        if(NOT in_script)
          list(APPEND srcs ${f})
        endif()
      endif()
    endforeach()
  endforeach()

  set(lib kelvo_${name})
  if(srcs)
    kelvo_unity_sources(${lib} srcs ${srcs})
    add_library(${lib} OBJECT ${srcs})
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
    if(A_SCRIPT)
      target_compile_options(${lib} PRIVATE ${KELVO_SCRIPT_FLAGS})
    endif()
    if(A_LIBS)
      target_link_libraries(${lib} PUBLIC ${A_LIBS})
    endif()
    if(A_TOOL)
      set_property(GLOBAL PROPERTY KELVO_TOOL_LIBRARY_${name} ${lib})
    else()
      set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES ${lib})
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVO_BENCH_SOURCES ${benches})
  set_property(GLOBAL PROPERTY KELVO_TESTS_${name} "${tests}")
  if(A_SCRIPT OR A_SCRIPT_DIRS)
    set_property(GLOBAL PROPERTY KELVO_SCRIPT_TESTS_${name} ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVO_AREAS ${name})
endfunction()

# Called once all areas are declared: every test executable links every library
# and the shared test support (Runtime/Testing: the test main and harnesses).
function(kelvo_finish_tests)
  get_property(libs GLOBAL PROPERTY KELVO_LIBRARIES)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Runtime/Testing/*.cpp)
  kelvo_unity_sources(kelvo_testsupport support ${support})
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
    if(KELVO_UNITY_TESTS)
      set(KELVO_UNITY_BATCH_SIZE ${KELVO_UNITY_TEST_BATCH_SIZE})
      kelvo_unity_sources(${exe} tests ${tests})
    endif()
    add_executable(${exe} ${tests} $<TARGET_OBJECTS:kelvo_testsupport>)
    get_property(tool GLOBAL PROPERTY KELVO_TOOL_LIBRARY_${area})
    target_link_libraries(${exe} PRIVATE ${tool} ${libs} ${KELVO_TEST_SUPPORT_LIBS} GTest::gtest GTest::gmock Threads::Threads ${CMAKE_DL_LIBS})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
    # Tests of script code define script classes themselves.
    get_property(script_tests GLOBAL PROPERTY KELVO_SCRIPT_TESTS_${area})
    if(script_tests)
      target_compile_options(${exe} PRIVATE ${KELVO_SCRIPT_FLAGS})
    endif()
    # One process per test costs a second of start-up under the sanitizers; shards keep
    # the cores busy with few processes, and each shard still has its own timeout.
    foreach(shard RANGE 0 ${KELVO_TEST_SHARDS_LAST})
      add_test(NAME ${exe}-${shard} COMMAND ${exe})
      set_tests_properties(${exe}-${shard} PROPERTIES
        TIMEOUT 600
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${KELVO_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};MESA_SHADER_CACHE_DISABLE=true;KELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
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
  # The content builder writes what the loading benchmarks read.
  get_property(content_lib GLOBAL PROPERTY KELVO_TOOL_LIBRARY_content)
  # The recording device stands in for a real one where a benchmark measures what runs above it.
  # Its sources (every JournalGfxDevice*.cpp) only compile inside the test support's unity batches:
  # they come in the same way.
  set(journal ${CMAKE_BINARY_DIR}/unity/kelvo-bench/JournalGfxDevice.cpp)
  file(GLOB journal_parts RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Runtime/Testing/JournalGfxDevice*.cpp)
  list(SORT journal_parts)
  set(journal_content "")
  foreach(part ${journal_parts})
    string(APPEND journal_content "#include \"${part}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${journal} CONTENT "${journal_content}")
  target_sources(kelvo-bench PRIVATE ${journal})
  # The loopback web server (and the source-tree lookup that finds its script) for the
  # web-connection benchmarks, brought in the same way.
  set(webserver ${CMAKE_BINARY_DIR}/unity/kelvo-bench/LoopbackWebServer.cpp)
  file(CONFIGURE OUTPUT ${webserver} CONTENT "#include \"Runtime/Testing/SourceTree.cpp\"\n#include \"Runtime/Testing/LoopbackWebServer.cpp\"\n")
  target_sources(kelvo-bench PRIVATE ${webserver})
  target_link_libraries(kelvo-bench PRIVATE ${libs} ${content_lib} benchmark::benchmark benchmark::benchmark_main Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(kelvo-bench PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
