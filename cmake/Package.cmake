# The Windows release zip: the programs and the README, side by side, as the
# launcher expects to find the patcher beside it.
install(TARGETS kresp kresp-make tarnwick RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME KRESP)
set(CPACK_PACKAGE_FILE_NAME KRESP-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
