# cmake -DPROGRAM=kresp-make -DNAME=kresp-make -DVERSION=1.2.3 -P version.cmake
#
# --version prints the program's name and the release's version on a line of
# their own, then the copyright and the licence, on standard output, nothing
# on standard error, and succeeds.
set(ENV{KRESP_LANG} en)
execute_process(
  COMMAND "${PROGRAM}" --version
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
set(expected "${NAME} ${VERSION}\nCopyright (c) 2026 the KRESP authors\n")
string(APPEND expected "Distributed under the MIT licence (see LICENSE). There is NO WARRANTY.\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "status ${status}, standard output '${out}', standard error '${err}'")
endif()
