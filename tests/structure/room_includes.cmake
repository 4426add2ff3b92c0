# Fails when a room of app/ includes or links a room it may not use, when the table below has a circle, or when a
# room is missing from it; the engine layer (glaze/) includes nothing of app/. The table is the app's layering:
# a room uses only the rooms listed after it, and the shell (the app's entry point and wiring) is used by none.
# Run with: cmake -DSOURCE_DIR=<source root> -P room_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(rooms
  "foundation:"
  "caches: foundation"
  "filters: foundation"
  "web_server: filters foundation plex_client"
  "web_panel: foundation web_server widgets"
  "plex_client: caches foundation"
  "sources: caches foundation"
  "widgets: caches foundation"
  "plex_ui: foundation plex_client widgets"
  "catalogue: caches foundation sources"
  "search_guide: caches catalogue foundation plex_client widgets"
  "epg: caches catalogue foundation sources"
  "epg_coverage: caches catalogue epg foundation sources widgets"
  "browse: caches catalogue filters foundation plex_client widgets"
  "overlays: catalogue foundation search_guide widgets"
  "onboarding: caches catalogue foundation sources widgets"
  "menu: browse caches catalogue filters foundation plex_client widgets"
  "settings: caches foundation widgets"
  "vod_proxy: caches foundation"
  "playback: browse caches catalogue foundation overlays search_guide sources vod_proxy widgets"
  "details: caches foundation playback search_guide sources widgets"
  "plex_playback: foundation playback plex_client widgets"
  "shell: browse caches catalogue details epg epg_coverage filters foundation menu onboarding overlays playback plex_client plex_playback plex_ui search_guide settings sources vod_proxy web_panel web_server widgets")

set(problems "")
set(known "")
foreach(row IN LISTS rooms)
  string(REGEX MATCH "^([a-z_]+):(.*)$" _ "${row}")
  set(room "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" uses)
  separate_arguments(uses UNIX_COMMAND "${uses}")
  set(allowed_${room} ${uses})
  list(APPEND known ${room})
endforeach()

# The table itself: peel off rooms whose every used room is already peeled; what is left sits on a circle.
set(left ${known})
set(peeled "")
set(progress TRUE)
while(left AND progress)
  set(progress FALSE)
  foreach(room IN LISTS left)
    set(ready TRUE)
    foreach(used IN LISTS allowed_${room})
      if(NOT used IN_LIST peeled)
        set(ready FALSE)
      endif()
    endforeach()
    if(ready)
      list(APPEND peeled ${room})
      list(REMOVE_ITEM left ${room})
      set(progress TRUE)
    endif()
  endforeach()
endwhile()
if(left)
  string(APPEND problems "\n  the table has a circle among: ${left}")
endif()

file(GLOB room_dirs LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/app" "${SOURCE_DIR}/app/*")
foreach(room IN LISTS room_dirs)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/app/${room}")
    continue()
  endif()
  if(NOT room IN_LIST known)
    string(APPEND problems "\n  app/${room} is not in the table of rooms")
    continue()
  endif()
  file(GLOB_RECURSE files "${SOURCE_DIR}/app/${room}/*.h" "${SOURCE_DIR}/app/${room}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"app/[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"app/([a-z_]+)/" _ "${line}")
      set(used "${CMAKE_MATCH_1}")
      if(NOT used STREQUAL room AND NOT used IN_LIST allowed_${room})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(APPEND problems "\n  ${shown} includes app/${used}/, which ${room} may not use")
      endif()
    endforeach()
  endforeach()
  if(EXISTS "${SOURCE_DIR}/app/${room}/CMakeLists.txt")
    file(READ "${SOURCE_DIR}/app/${room}/CMakeLists.txt" build)
    string(REGEX MATCHALL "korvid_[a-z_]+" linked "${build}")
    list(REMOVE_DUPLICATES linked)
    foreach(target IN LISTS linked)
      string(REGEX REPLACE "^korvid_" "" used "${target}")
      if(used IN_LIST known AND NOT used STREQUAL room AND NOT used IN_LIST allowed_${room})
        string(APPEND problems "\n  app/${room}/CMakeLists.txt links ${target}, which ${room} may not use")
      endif()
    endforeach()
  endif()
endforeach()

file(GLOB_RECURSE engine_files "${SOURCE_DIR}/glaze/*.h" "${SOURCE_DIR}/glaze/*.cpp")
foreach(file IN LISTS engine_files)
  file(STRINGS "${file}" includes REGEX "^#include \"app/")
  if(includes)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    string(APPEND problems "\n  ${shown} includes app/: the engine layer uses no room")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "The rooms' includes break the layering:${problems}")
endif()
