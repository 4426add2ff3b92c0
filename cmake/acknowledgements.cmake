# Writes the acknowledgements document: one section per Debian package that the build links (the libraries given,
# each traced to its package) or includes (the packages given by name), with the package's copyright file as its
# licence text. Run at build time with:
#   cmake -DOUTPUT=<file> -DLIBRARIES=<paths, "|"-separated> -DPACKAGES=<names, "|"-separated> -P acknowledgements.cmake
cmake_minimum_required(VERSION 3.25)

# The package that owns a library file: dpkg knows a file by the path it installed, which on a merged /usr system
# may be the /lib or the /usr/lib form of the same file.
function(owning_package path out)
  set(${out} "" PARENT_SCOPE)
  file(REAL_PATH "${path}" real)
  # The library file itself first (the runtime package), then the name it was linked by (a development link).
  set(candidates "")
  foreach(candidate IN LISTS real path)
    list(APPEND candidates "${candidate}")
    if(candidate MATCHES "^/usr(/lib/.*)$")
      list(APPEND candidates "${CMAKE_MATCH_1}")
    elseif(candidate MATCHES "^(/lib/.*)$")
      list(APPEND candidates "/usr${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(candidate IN LISTS candidates)
    execute_process(COMMAND dpkg -S "${candidate}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      string(REGEX MATCH "^[^:, ]+" package "${owner}")
      set(${out} "${package}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# A zero-width space (U+200B, as UTF-8 bytes in the quotes).
set(zwsp "​")

string(REPLACE "|" ";" libraries "${LIBRARIES}")
string(REPLACE "|" ";" packages "${PACKAGES}")
foreach(library IN LISTS libraries)
  if(library MATCHES "^/" AND EXISTS "${library}")
    owning_package("${library}" package)
    if(package STREQUAL "")
      message(FATAL_ERROR "No Debian package owns ${library}, so its licence cannot be acknowledged")
    endif()
    list(APPEND packages "${package}")
  endif()
endforeach()
list(REMOVE_DUPLICATES packages)

set(document "\n# Acknowledgements\n\nThis project relies on many projects.  We'd like to thank them and acknowledge them below.\n")
set(seen_texts "")
set(seen_names "")
foreach(package IN LISTS packages)
  set(copyright "/usr/share/doc/${package}/copyright")
  string(APPEND document "\n## ${package}\n\n")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "${copyright} is missing: install the package's documentation")
  endif()
  file(READ "${copyright}" text)
  string(SHA256 digest "${text}")
  list(FIND seen_texts "${digest}" earlier)
  if(earlier GREATER -1)
    list(GET seen_names ${earlier} name)
    string(APPEND document "The same copyright and licence terms as ${name} above.\n")
    continue()
  endif()
  list(APPEND seen_texts "${digest}")
  list(APPEND seen_names "${package}")
  # Licence texts are shown as they are: a zero-width space keeps a line that starts with "#" from becoming a
  # heading and breaks "](" so that no bracketed text becomes a link or an image.
  string(REPLACE "](" "]${zwsp}(" text "\n${text}")
  string(REGEX REPLACE "\n([ \t]*#)" "\n${zwsp}\\1" text "${text}")
  string(STRIP "${text}" text)
  string(APPEND document "${text}\n")
endforeach()

file(WRITE "${OUTPUT}.new" "${document}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
