# Run by CTest (see cmake/test_suites.cmake): lists a test program's gtests and writes one CTest test per suite, or
# per test with EACH_TEST.

# A suite's bound on its time: a hang is caught, while a long table of quick rows on a loaded machine is not.
set(KORVID_SUITE_FIRST_TEST_SECONDS 300)
set(KORVID_SUITE_NEXT_TEST_SECONDS 30)
# test_main.cpp ends with this when every test it ran skipped itself (a tool the machine lacks).
set(KORVID_SUITE_SKIPPED_CODE 77)

function(korvid_write_suite_tests)
  cmake_parse_arguments(ARG "EACH_TEST" "PROGRAM;WORKING_DIRECTORY;OUTPUT" "EMULATOR;ENVIRONMENT;LABELS" ${ARGN})
  # Listing needs no display, whichever platform the tests themselves use.
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${ARG_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
    TIMEOUT 60
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not list the tests of ${ARG_PROGRAM} (${result}):\n${listing}${errors}")
  endif()

  # Suite lines start at the first column ("Suite.", maybe "  # TypeParam = ..."); test lines are indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(groups "")
  set(names "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
      set(test "${CMAKE_MATCH_1}")
      if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "^DISABLED_")
        continue()
      endif()
      list(APPEND names "${suite}.${test}")
      if(ARG_EACH_TEST)
        set(group "${suite}.${test}")
        set(filter_${group} "${group}")
      else()
        set(group "${suite}")
        set(filter_${group} "${group}.*")
      endif()
      if(NOT DEFINED count_${group})
        list(APPEND groups "${group}")
        set(count_${group} 0)
      endif()
      math(EXPR count_${group} "${count_${group}} + 1")
    endif()
  endforeach()

  # Every test by its own name, for the check that each table row has a readable one
  # (tests/support/check_test_names.cmake): CTest itself knows only the groups.
  set(content "")
  foreach(name IN LISTS names)
    string(APPEND content "# test ${name}\n")
  endforeach()
  foreach(group IN LISTS groups)
    math(EXPR timeout
      "${KORVID_SUITE_FIRST_TEST_SECONDS} + ${KORVID_SUITE_NEXT_TEST_SECONDS} * (${count_${group}} - 1)")
    set(command "")
    foreach(part IN LISTS ARG_EMULATOR ARG_PROGRAM)
      string(APPEND command " [==[${part}]==]")
    endforeach()
    string(APPEND content
      "add_test([==[${group}]==]${command} [==[--gtest_filter=${filter_${group}}]==])\n"
      "set_tests_properties([==[${group}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==] "
      "TIMEOUT ${timeout} SKIP_RETURN_CODE ${KORVID_SUITE_SKIPPED_CODE}")
    foreach(property IN ITEMS ENVIRONMENT LABELS)
      if(ARG_${property})
        string(APPEND content " ${property} [==[${ARG_${property}}]==]")
      endif()
    endforeach()
    string(APPEND content ")\n")
  endforeach()
  file(WRITE "${ARG_OUTPUT}" "${content}")
endfunction()
