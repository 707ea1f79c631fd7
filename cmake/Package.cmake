# The Windows release zip: the programs, the README and the licence, side by
# side, as the launcher expects to find the patcher beside it.
install(TARGETS kresp kresp-make tarnwick RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
# The single-file web page (kresp-patch.html from the preset "web"), for
# users on other systems and authors who publish a patch without a server.
set(KRESP_WEB_PAGE "" CACHE FILEPATH "The single-file web page to put in the zip")
if(KRESP_WEB_PAGE)
  install(FILES "${KRESP_WEB_PAGE}" DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME KRESP)
set(CPACK_PACKAGE_FILE_NAME KRESP-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
