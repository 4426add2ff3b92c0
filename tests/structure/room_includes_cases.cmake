# The room check (room_includes.cmake) run over small trees of its own, each with a table of two rooms: it passes a
# tree that keeps the table and names the fault in each tree that breaks it.
# Run with: cmake -DCHECK=<room_includes.cmake> -DWORK_DIR=<empty folder> -P room_includes_cases.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# NAME, the TABLE's rows, the FILES as "path=text" (one line each), and the line the check must EXPECT (none: it
# must pass).
function(room_case)
  cmake_parse_arguments(PARSE_ARGV 0 case "" "NAME;EXPECT" "TABLE;FILES")
  set(tree "${WORK_DIR}/${case_NAME}")
  file(REMOVE_RECURSE "${tree}")
  set(table "set(rooms")
  foreach(row IN LISTS case_TABLE)
    string(APPEND table " \"${row}\"")
  endforeach()
  file(WRITE "${tree}/table.cmake" "${table})\n")
  foreach(entry IN LISTS case_FILES)
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} path)
    math(EXPR text_start "${split} + 1")
    string(SUBSTRING "${entry}" ${text_start} -1 text)
    file(WRITE "${tree}/${path}" "${text}\n")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -DROOM_TABLE=${tree}/table.cmake -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " said "${output}")
  if(NOT case_EXPECT AND NOT result EQUAL 0)
    string(APPEND failures "\n${case_NAME}: the check failed a sound tree:\n${output}")
  elseif(case_EXPECT AND result EQUAL 0)
    string(APPEND failures "\n${case_NAME}: the check passed; it should have said \"${case_EXPECT}\"")
  elseif(case_EXPECT)
    string(FIND "${said}" "${case_EXPECT}" found)
    if(found EQUAL -1)
      string(APPEND failures "\n${case_NAME}: the check failed without saying \"${case_EXPECT}\":\n${output}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(base_include "#include \"app/base/base.h\"")
set(upper_include "#include \"app/upper/upper.h\"")

room_case(NAME sound
  TABLE "base:" "upper: base"
  FILES "app/base/base.h=#pragma once" "app/upper/upper.h=${base_include}"
        "app/upper/CMakeLists.txt=target_link_libraries(korvid_upper PUBLIC korvid_base)"
        "glaze/engine.h=#include <QString>" "host/window.cpp=#include \"glaze/engine.h\""
        "README.md=## Layout\n\n- `app/base`: below.\n- `app/upper`: above `app/base`.\n\n## Next")
room_case(NAME include_against_the_order
  TABLE "base:" "upper: base"
  FILES "app/base/base.h=${upper_include}" "app/upper/upper.h=${base_include}"
  EXPECT "app/base/base.h includes app/upper/: upper is listed after base, and a room uses only rooms listed before it")
room_case(NAME link_against_the_order
  TABLE "base:" "upper: base"
  FILES "app/base/base.h=#pragma once" "app/upper/upper.h=${base_include}"
        "app/base/CMakeLists.txt=target_link_libraries(korvid_base PUBLIC korvid_upper)"
  EXPECT "app/base/CMakeLists.txt links korvid_upper: upper is listed after base")
room_case(NAME include_the_table_leaves_out
  TABLE "base:" "upper:"
  FILES "app/base/base.h=#pragma once" "app/upper/upper.h=${base_include}"
  EXPECT "app/upper/upper.h includes app/base/: the table does not let upper use base")
room_case(NAME table_against_the_order
  TABLE "base: upper" "upper:"
  FILES "app/base/base.h=${upper_include}" "app/upper/upper.h=#pragma once"
  EXPECT "the table lets base use upper, which is not listed before it")
room_case(NAME use_no_include_makes
  TABLE "base:" "upper: base"
  FILES "app/base/base.h=#pragma once" "app/upper/upper.h=#pragma once"
  EXPECT "the table lets upper use base, but no include of app/upper/ does")
room_case(NAME room_missing_from_the_table
  TABLE "base:"
  FILES "app/base/base.h=#pragma once" "app/upper/upper.h=${base_include}"
  EXPECT "app/upper is not in the table of rooms")
room_case(NAME engine_includes_a_room
  TABLE "base:"
  FILES "app/base/base.h=#pragma once" "glaze/engine.h=${base_include}"
  EXPECT "glaze/engine.h includes app/: the engine layer uses no room")
room_case(NAME host_includes_a_room
  TABLE "base:"
  FILES "app/base/base.h=#pragma once" "host/player/player.cpp=${base_include}"
  EXPECT "host/player/player.cpp includes app/: the native host uses no room")
room_case(NAME readme_against_the_order
  TABLE "base:" "upper: base"
  FILES "app/base/base.h=#pragma once" "app/upper/upper.h=${base_include}"
        "README.md=## Layout\n\n- `app/upper`, `app/base`: both.\n\n## Next\n\n- `app/base`: elsewhere."
  EXPECT "the README's Layout lists the rooms as upper base; the table lists base upper")
room_case(NAME host_links_a_room
  TABLE "base:"
  FILES "app/base/base.h=#pragma once" "host/CMakeLists.txt=target_link_libraries(korvid_host PUBLIC korvid_base)"
  EXPECT "host/CMakeLists.txt links korvid_base: the native host uses no room")

if(failures)
  message(FATAL_ERROR "The room check judged its cases wrongly:${failures}")
endif()
