# Fails when a line of the program mixes `co_await` with a conditional expression (`c ? co_await a : b`, or a
# ternary inside the awaited expression). GCC 12 destroys the temporaries of such an expression at the wrong time,
# which showed as a use-after-free in a page that still looked right in tests; await into a local first.
# Run with: cmake -DSOURCE_DIR=<source root> -P coroutine_expressions.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE sources "${SOURCE_DIR}/app/*.cpp" "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/glaze/*.cpp"
     "${SOURCE_DIR}/glaze/*.h" "${SOURCE_DIR}/host/*.cpp" "${SOURCE_DIR}/host/*.h")
set(problems "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "co_await")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    # Text in quotes and trailing comments cannot hold the operator.
    string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${line}")
    string(REGEX REPLACE "//.*$" "" code "${code}")
    if(code MATCHES "\\?[^:]*:" AND (code MATCHES "\\?.*co_await" OR code MATCHES "co_await.*\\?"))
      file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
      string(STRIP "${line}" shown)
      string(APPEND problems "\n  ${where}: ${shown}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "co_await inside a conditional expression (await into a local first):${problems}")
endif()
