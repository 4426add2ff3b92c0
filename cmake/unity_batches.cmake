# Unity batches put several sources of a target into one translation unit. Two things a source can do at file scope
# would then reach the sources after it in its batch without any error:
# - a `using namespace` directive widens every later file's name lookup: such a source compiles on its own;
# - a name the source keeps to itself (its anonymous namespace, `static`) can answer another file's call or hide the
#   name it meant: tests/structure/unity_local_names.cmake fails when two sources of one target keep the same name,
#   reading the list this module writes.

# Directives that only bring in literal suffixes (`5s`, `u"…"_s`) change no other lookup.
set(KORVID_FILE_SCOPE_USING "^using namespace [A-Za-z_:]+;")
set(KORVID_LITERALS_USING "^using namespace [A-Za-z_:]*(literals|Literals);")

function(korvid_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    korvid_collect_targets("${child}" child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The C++ sources of <target>, as absolute paths, without generated ones.
function(korvid_target_cpp_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(result "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE path)
      if(EXISTS "${path}" AND path MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT path MATCHES "^${PROJECT_BINARY_DIR}/")
        list(APPEND result "${path}")
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Run at the end of the top folder's configuration, when every target exists.
function(korvid_prepare_unity_batches)
  korvid_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  set(listing "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    korvid_target_cpp_sources(${target} sources)
    if(NOT sources)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" directives REGEX "${KORVID_FILE_SCOPE_USING}")
      list(FILTER directives EXCLUDE REGEX "${KORVID_LITERALS_USING}")
      if(directives)
        set_property(SOURCE "${source}" DIRECTORY "${dir}" PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    string(REPLACE ";" "|" joined "${sources}")
    string(APPEND listing "${target}=${joined}\n")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/unity_targets.txt" "${listing}")
endfunction()
