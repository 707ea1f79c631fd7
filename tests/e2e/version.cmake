# cmake -DPROGRAM=kresp-make -DVERSION=1.2.3 -P version.cmake
#
# --version prints the program's name and the release's version alone on
# standard output, nothing on standard error, and succeeds.
execute_process(
  COMMAND "${PROGRAM}" --version
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "kresp-make ${VERSION}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "status ${status}, standard output '${out}', standard error '${err}'")
endif()
