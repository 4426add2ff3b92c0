# The table of app/'s rooms, lowest level first, each with the rooms it uses: a room uses only rooms listed before
# it, and every use the table lists is made by one of the room's includes. The shell (the app's entry point and
# wiring) is listed last and used by none. The check fails on an include or link of a room the table does not let
# the room use, on a use listed against the order or made by no include, on a room missing from the table, and on
# an include of app/ from the engine layer (glaze/) or the native host (host/), and when the README's Layout lists
# the rooms in another order.
# Run with: cmake -DSOURCE_DIR=<source root> -P room_includes.cmake
# -DROOM_TABLE=<file> reads the table (`set(rooms ...)`) from that file instead, as the check's own cases do.
cmake_minimum_required(VERSION 3.25)
set(rooms
  "foundation:"
  "caches: foundation"
  "filters: foundation"
  "plex_client: caches foundation"
  "sources: caches foundation"
  "vod_proxy: caches foundation"
  "web_server: filters foundation plex_client"
  "widgets: caches foundation"
  "catalogue: caches foundation sources"
  "plex_ui: foundation plex_client widgets"
  "settings: caches foundation widgets"
  "web_panel: foundation web_server widgets"
  "details: caches catalogue foundation sources widgets"
  "epg: caches catalogue foundation sources"
  "guide: caches catalogue foundation widgets"
  "menu: catalogue filters foundation plex_client widgets"
  "onboarding: caches catalogue foundation sources widgets"
  "search: catalogue foundation plex_client plex_ui widgets"
  "browse: catalogue epg filters foundation plex_client widgets"
  "coverage_views: epg foundation widgets"
  "playback: caches catalogue epg foundation sources vod_proxy widgets"
  "overlays: catalogue foundation playback widgets"
  "plex_playback: foundation playback plex_client widgets"
  "shell: browse caches catalogue coverage_views details epg filters foundation guide menu onboarding overlays playback plex_client plex_playback plex_ui search settings sources vod_proxy web_panel web_server widgets")
if(DEFINED ROOM_TABLE)
  include("${ROOM_TABLE}")
endif()

set(problems "")
set(known "")
foreach(row IN LISTS rooms)
  string(REGEX MATCH "^([a-z_]+):(.*)$" _ "${row}")
  set(room "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" uses)
  separate_arguments(uses UNIX_COMMAND "${uses}")
  set(allowed_${room} ${uses})
  # Only rooms already listed may be used: that keeps the order, and with it the table free of circles.
  foreach(used IN LISTS uses)
    if(NOT used IN_LIST known)
      string(APPEND problems "\n  the table lets ${room} use ${used}, which is not listed before it")
    endif()
  endforeach()
  list(APPEND known ${room})
endforeach()

# How an include or link of `used` by `room` breaks the table, in `shown`'s words; nothing when the table allows it.
function(judge_use room used shown)
  if(used STREQUAL room OR used IN_LIST allowed_${room})
    return()
  endif()
  list(FIND known ${room} room_place)
  list(FIND known ${used} used_place)
  if(used_place GREATER room_place)
    string(APPEND problems "\n  ${shown}: ${used} is listed after ${room}, and a room uses only rooms listed before it")
  else()
    string(APPEND problems "\n  ${shown}: the table does not let ${room} use ${used}")
  endif()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

file(GLOB room_dirs LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/app" "${SOURCE_DIR}/app/*")
foreach(room IN LISTS room_dirs)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/app/${room}")
    continue()
  endif()
  if(NOT room IN_LIST known)
    string(APPEND problems "\n  app/${room} is not in the table of rooms")
    continue()
  endif()
  set(included "")
  file(GLOB_RECURSE files "${SOURCE_DIR}/app/${room}/*.h" "${SOURCE_DIR}/app/${room}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"app/[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"app/([a-z_]+)/" _ "${line}")
      set(used "${CMAKE_MATCH_1}")
      list(APPEND included ${used})
      if(used IN_LIST known)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        judge_use(${room} ${used} "${shown} includes app/${used}/")
      endif()
    endforeach()
  endforeach()
  foreach(used IN LISTS allowed_${room})
    if(NOT used IN_LIST included)
      string(APPEND problems "\n  the table lets ${room} use ${used}, but no include of app/${room}/ does")
    endif()
  endforeach()
  if(EXISTS "${SOURCE_DIR}/app/${room}/CMakeLists.txt")
    file(READ "${SOURCE_DIR}/app/${room}/CMakeLists.txt" build)
    string(REGEX MATCHALL "korvid_[a-z_]+" linked "${build}")
    list(REMOVE_DUPLICATES linked)
    foreach(target IN LISTS linked)
      string(REGEX REPLACE "^korvid_" "" used "${target}")
      if(used IN_LIST known)
        judge_use(${room} ${used} "app/${room}/CMakeLists.txt links korvid_${used}")
      endif()
    endforeach()
  endif()
endforeach()

# The layers outside app/: the engine below every room, the native host beside them (it loads the app at run time).
foreach(layer IN ITEMS "glaze:the engine layer" "host:the native host")
  string(REGEX MATCH "^([a-z]+):(.*)$" _ "${layer}")
  set(folder "${CMAKE_MATCH_1}")
  set(layer_name "${CMAKE_MATCH_2}")
  file(GLOB_RECURSE layer_files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS layer_files)
    file(STRINGS "${file}" includes REGEX "^#include \"app/")
    if(includes)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
      string(APPEND problems "\n  ${shown} includes app/: ${layer_name} uses no room")
    endif()
  endforeach()
  file(GLOB_RECURSE layer_builds "${SOURCE_DIR}/${folder}/CMakeLists.txt")
  foreach(build_file IN LISTS layer_builds)
    file(READ "${build_file}" build)
    string(REGEX MATCHALL "korvid_[a-z_]+" linked "${build}")
    list(REMOVE_DUPLICATES linked)
    foreach(target IN LISTS linked)
      string(REGEX REPLACE "^korvid_" "" used "${target}")
      if(used IN_LIST known)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${build_file}")
        string(APPEND problems "\n  ${shown} links ${target}: ${layer_name} uses no room")
      endif()
    endforeach()
  endforeach()
endforeach()

# The README's Layout names the rooms, each at the head of a list entry, in the table's order.
if(EXISTS "${SOURCE_DIR}/README.md")
  file(STRINGS "${SOURCE_DIR}/README.md" readme_lines)
  set(in_layout FALSE)
  set(layout_rooms "")
  foreach(line IN LISTS readme_lines)
    if(line MATCHES "^## ")
      set(in_layout FALSE)
      if(line STREQUAL "## Layout")
        set(in_layout TRUE)
      endif()
    elseif(in_layout AND line MATCHES "^- (`app/[a-z_]+`(, )?)+:")
      string(REGEX MATCHALL "`app/[a-z_]+`" named "${CMAKE_MATCH_0}")
      foreach(name IN LISTS named)
        string(REGEX REPLACE "`app/([a-z_]+)`" "\\1" name "${name}")
        list(APPEND layout_rooms ${name})
      endforeach()
    endif()
  endforeach()
  if(layout_rooms AND NOT layout_rooms STREQUAL known)
    list(JOIN layout_rooms " " layout_text)
    list(JOIN known " " table_text)
    string(APPEND problems "\n  the README's Layout lists the rooms as ${layout_text}; the table lists ${table_text}")
  endif()
endif()

if(problems)
  message(FATAL_ERROR "The rooms' includes break the layering:${problems}")
endif()
