# The Windows release zip: the programs, the READMEs and the licence, side by
# side, as the launcher expects to find the patcher beside it. README.txt is
# for players, as Notepad reads it: UTF-8 with a byte order mark, CR LF.
install(TARGETS kresp kresp-make tarnwick RUNTIME DESTINATION .)
file(READ "${PROJECT_SOURCE_DIR}/docs/README-players.txt" KRESP_PLAYERS_README)
string(REPLACE "\n" "\r\n" KRESP_PLAYERS_README "${KRESP_PLAYERS_README}")
string(ASCII 239 187 191 KRESP_BYTE_ORDER_MARK)
file(WRITE "${PROJECT_BINARY_DIR}/README.txt" "${KRESP_BYTE_ORDER_MARK}${KRESP_PLAYERS_README}")
install(FILES README.md LICENSE "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)
# The single-file web page without sample scripts (kresp-patch-blank.html
# from the preset "web"), for users on other systems and authors who
# publish a patch without a server: it goes in as kresp-patch.html.
set(KRESP_WEB_PAGE "" CACHE FILEPATH "The single-file web page to put in the zip")
if(KRESP_WEB_PAGE)
  install(FILES "${KRESP_WEB_PAGE}" DESTINATION . RENAME kresp-patch.html)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME KRESP)
set(CPACK_PACKAGE_FILE_NAME KRESP-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
