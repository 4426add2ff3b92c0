# Shared build helpers: compile flags, room discovery and test registration.

include(test_suites)

add_library(korvid_warnings INTERFACE)
target_compile_options(korvid_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wold-style-cast -Woverloaded-virtual)
if(KORVID_WERROR)
  target_compile_options(korvid_warnings INTERFACE -Werror)
endif()
# In a unity batch every source is an included file, so GCC takes the types a source keeps in its anonymous
# namespace (and the coroutine frames that hold them) for ones a header shares between files.
target_compile_options(korvid_warnings INTERFACE $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
# A unity batch includes its sources by absolute path, so __FILE__ (in the test macros' failure lines) named the
# checkout's folder and another clone missed the compiler cache; files named from the source root keep one cache.
target_compile_options(korvid_warnings INTERFACE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
target_compile_definitions(korvid_warnings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_KEYWORDS)
if(KORVID_ASAN)
  target_compile_options(korvid_warnings INTERFACE -fsanitize=address -fno-omit-frame-pointer)
  # Every program carries the undefined-behaviour runtime; only the rooms that ask for it are checked.
  target_link_options(korvid_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(KORVID_TSAN)
  target_compile_options(korvid_warnings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(korvid_warnings INTERFACE -fsanitize=thread)
endif()

# The test programs whose code runs on more than one thread (workers, the thread pool, caches written from it):
# the thread-sanitizer stage (scripts/test-tsan.sh) builds this target and runs the tests labelled "threads".
add_custom_target(korvid_threaded_tests)

# korvid_check_undefined(<target>): in the sanitizer build, undefined behaviour in the target's own code stops the
# program at its first report, so a test that meets it fails. Used by the rooms that read outside bytes.
function(korvid_check_undefined target)
  if(KORVID_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined)
  endif()
endfunction()

# Adds every direct subdirectory of DIR that has a CMakeLists.txt: each is one room.
function(korvid_add_rooms dir)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(room "${child}" NAME)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt" AND NOT room IN_LIST ARGN)
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# korvid_add_test(<name> [THREADED] [EACH_TEST] SOURCES ... LIBS ...): one test executable whose gtests CTest runs
# suite by suite (test by test with EACH_TEST, see cmake/test_suites.cmake). THREADED puts it in the
# thread-sanitizer stage (label "threads", target korvid_threaded_tests).
function(korvid_add_test name)
  cmake_parse_arguments(ARG "THREADED;EACH_TEST" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvid_test_support korvid_warnings ${ARG_LIBS})
  if(KORVID_PCH)
    target_precompile_headers(${name} PRIVATE ${KORVID_COMMON_PCH} <gtest/gtest.h>)
  endif()
  set(labels "")
  if(ARG_THREADED)
    set(labels threads)
    add_dependencies(korvid_threaded_tests ${name})
  endif()
  set(each_test "")
  if(ARG_EACH_TEST)
    set(each_test EACH_TEST)
  endif()
  korvid_discover_suites(${name} ${each_test} LABELS ${labels})
endfunction()

# korvid_add_fuzzer(<target> PROGRAM <file> TEST <name> SOURCES ...): a libFuzzer program built by clang beside the
# main compiler from SOURCES and QtCore (where KORVID_HAS_LIBFUZZER), and a CTest that runs it over the calling
# folder's fuzz/seeds for a fixed number of inputs. New inputs the fuzzer finds go to fuzz_corpus, never the seeds.
function(korvid_add_fuzzer target)
  cmake_parse_arguments(ARG "" "PROGRAM;TEST" "SOURCES" ${ARGN})
  set(fuzzer "${CMAKE_CURRENT_BINARY_DIR}/${ARG_PROGRAM}")
  add_custom_command(OUTPUT "${fuzzer}"
    COMMAND "${KORVID_CLANGXX}" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined
            "-I${PROJECT_SOURCE_DIR}" "-I$<JOIN:$<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>,;-I>"
            ${ARG_SOURCES} "$<TARGET_FILE:Qt6::Core>" -o "${fuzzer}"
    DEPENDS ${ARG_SOURCES}
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${fuzzer}")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus")
  add_test(NAME ${ARG_TEST}
    COMMAND "${fuzzer}" -runs=50000 -max_len=4096 -timeout=30
            "${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus" "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds")
endfunction()

# Precompiled headers: Qt, JSON and coroutine headers dominate compile time; each target builds its PCH once.
set(KORVID_COMMON_PCH <QByteArray> <QHash> <QList> <QObject> <QString> <QStringList> <functional> <memory>
  <nlohmann/json.hpp> <string> <vector> <QCoroTask>)

function(korvid_use_pch)
  if(NOT KORVID_PCH)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        target_precompile_headers(${target} PRIVATE ${KORVID_COMMON_PCH})
      endif()
    endif()
  endforeach()
endfunction()
