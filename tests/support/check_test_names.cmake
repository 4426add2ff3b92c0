# Fails when a test name is not readable: a table row named by its index instead of test::CaseName, or a name
# that carries the printed value of a parameter. CTest runs a program's tests in groups (one suite per process), so
# the names come from each program's own test list, which the group files written by cmake/write_suite_tests.cmake
# keep beside the groups; listing the tests first brings those files up to date.
# Run with: cmake -DCTEST=<ctest> -DBUILD_DIR=<build dir> -P check_test_names.cmake
execute_process(COMMAND "${CTEST}" -N --test-dir "${BUILD_DIR}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed: ${result}")
endif()
file(GLOB_RECURSE group_files "${BUILD_DIR}/*_suites.cmake")
if(NOT group_files)
  message(FATAL_ERROR "No test lists under ${BUILD_DIR}: build the test programs first")
endif()
set(unreadable "")
foreach(group_file IN LISTS group_files)
  file(STRINGS "${group_file}" names REGEX "^# test ")
  foreach(line IN LISTS names)
    string(REGEX REPLACE "^# test " "" name "${line}")
    if(name MATCHES "GetParam|TypeParam|#" OR name MATCHES "/[0-9]+$")
      string(APPEND unreadable "\n  ${name}")
    endif()
  endforeach()
endforeach()
if(unreadable)
  message(FATAL_ERROR "Tests without a readable name:${unreadable}")
endif()
