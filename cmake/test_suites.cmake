# korvid_discover_suites(<target> [EACH_TEST] [ENVIRONMENT <var=value>...] [LABELS ...]): CTest runs the target's gtests one suite per process.
# A process per test spent most of the suite's time starting programs (Qt, libVLC, the tables' fixtures): a
# fixture's tests belong together, and a suite still fails, retries and reports on its own. The suites are listed
# when CTest starts, after the program was built (cmake/write_suite_tests.cmake); a suite's time bound grows with
# its tests. A program with a CROSSCOMPILING_EMULATOR (its own X server) runs through it. EACH_TEST keeps a process
# per test, for a program whose tests leave work running that would meet the next test.
# What a program that draws on its own X server runs with: the xcb platform, and a pinned locale and zone.
set(KORVID_XCB_TEST_ENVIRONMENT "QT_QPA_PLATFORM=xcb;LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=UTC")

function(korvid_discover_suites target)
  cmake_parse_arguments(ARG "EACH_TEST" "" "ENVIRONMENT;LABELS" ${ARGN})
  set(each_test "")
  if(ARG_EACH_TEST)
    set(each_test EACH_TEST)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${program}\")
  if(NOT EXISTS [==[${tests_file}]==] OR NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${program}\" OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/cmake/write_suite_tests.cmake]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/write_suite_tests.cmake]==])
    korvid_write_suite_tests(${each_test}
      PROGRAM \"\${program}\"
      EMULATOR [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==]
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      OUTPUT [==[${tests_file}]==]
      ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]
      LABELS [==[${ARG_LABELS}]==])
  endif()
  include([==[${tests_file}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
