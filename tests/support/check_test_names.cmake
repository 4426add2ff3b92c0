# Fails when a CTest name is not readable: a table row named by its index instead of test::CaseName, or a name
# that carries the printed value of a parameter.
# Run with: cmake -DCTEST=<ctest> -DBUILD_DIR=<build dir> -P check_test_names.cmake
execute_process(COMMAND "${CTEST}" -N --test-dir "${BUILD_DIR}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed: ${result}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(unreadable "")
foreach(line IN LISTS lines)
  if(line MATCHES "Test +#[0-9]+: (.*)$")
    set(name "${CMAKE_MATCH_1}")
    if(name MATCHES "GetParam|TypeParam|#" OR name MATCHES "/[0-9]+$")
      string(APPEND unreadable "\n  ${name}")
    endif()
  endif()
endforeach()
if(unreadable)
  message(FATAL_ERROR "Tests without a readable name:${unreadable}")
endif()
