# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check-messages-override.cmake
#
# The generator's override (cmake/GenerateMessages.cmake, -DOVERRIDE), as
# the reworded web build uses it: every entry stays, once, with its id; only
# the overridden entries' texts change.
set(generator "${SOURCE_DIR}/cmake/GenerateMessages.cmake")
set(table "${SOURCE_DIR}/patcher/messages.txt")
set(override "${SOURCE_DIR}/web/tests/reworded-messages.txt")
execute_process(COMMAND "${CMAKE_COMMAND}" -DINPUT=${table} -DOUTPUT=${WORK_DIR}/plain.h
                        -P ${generator} RESULT_VARIABLE plain_status)
execute_process(COMMAND "${CMAKE_COMMAND}" -DINPUT=${table} -DOUTPUT=${WORK_DIR}/reworded.h
                        -DOVERRIDE=${override} -P ${generator} RESULT_VARIABLE reworded_status)
if(NOT plain_status EQUAL 0 OR NOT reworded_status EQUAL 0)
  message(FATAL_ERROR "the generator failed")
endif()
file(STRINGS "${WORK_DIR}/plain.h" plain REGEX "^inline constexpr Message ")
file(STRINGS "${WORK_DIR}/reworded.h" reworded REGEX "^inline constexpr Message ")
list(SORT plain)
list(SORT reworded)
if(NOT plain STREQUAL reworded)
  message(FATAL_ERROR "the entries or their ids differ between the plain and the reworded table")
endif()
file(STRINGS "${override}" names REGEX "^k[A-Za-z0-9]+ ")
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "the override holds no entry")
endif()
foreach(line IN LISTS names)
  string(REGEX MATCH "^k[A-Za-z0-9]+" name "${line}")
  file(STRINGS "${WORK_DIR}/plain.h" old REGEX "^inline constexpr char ${name}_ja")
  file(STRINGS "${WORK_DIR}/reworded.h" new REGEX "^inline constexpr char ${name}_ja")
  list(LENGTH new defined)
  if(NOT defined EQUAL 1 OR old STREQUAL new)
    message(FATAL_ERROR "${name} is not reworded once")
  endif()
endforeach()
message(STATUS "${count} entries reworded, every id kept")
