# The programs and their manual pages, installed by `cmake --install` and
# packed by CPack into a .deb and a .tar.gz for users without a compiler.
include(GNUInstallDirs)
install(TARGETS kresp kresp-make RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pages carry the release version.
set(KRESP_MAN_PAGES)
foreach(page kresp.1 kresp-make.1)
  configure_file("${PROJECT_SOURCE_DIR}/man/${page}.in" "${PROJECT_BINARY_DIR}/man/${page}" @ONLY)
  list(APPEND KRESP_MAN_PAGES "${PROJECT_BINARY_DIR}/man/${page}")
endforeach()
install(FILES ${KRESP_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The licence as Debian's machine-readable copyright file: the MIT text of
# LICENSE, each line indented by one blank and an empty line as " .".
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" KRESP_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\n" "" KRESP_LICENSE_TEXT "${KRESP_LICENSE_TEXT}")
string(REGEX REPLACE "\n+$" "" KRESP_LICENSE_TEXT "${KRESP_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" KRESP_LICENSE_TEXT "${KRESP_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " KRESP_LICENSE_TEXT "${KRESP_LICENSE_TEXT}")
file(WRITE "${PROJECT_BINARY_DIR}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: kresp\n\n"
     "Files: *\n"
     "Copyright: 2026 the KRESP authors\n"
     "License: Expat\n"
     " ${KRESP_LICENSE_TEXT}\n")
install(FILES "${PROJECT_BINARY_DIR}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME kresp)
set(CPACK_PACKAGE_VENDOR "KRESP")
set(CPACK_PACKAGE_CONTACT "KRESP maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "script-driven file patcher and its script maker")
set(CPACK_PACKAGE_DESCRIPTION
    "kresp applies a patch script to a copy of a file; kresp-make writes such a script from an\
 original and a modified file, checks scripts, and prints check values (CRC32, MD5, SHA-1).")
# The .deb installs under /usr; the .tar.gz holds bin/ and share/ in one folder.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "kresp-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)
