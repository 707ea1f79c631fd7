# The programs and their manual pages, installed by `cmake --install` and
# packed by CPack into a .deb and a .tar.gz for users without a compiler.
include(GNUInstallDirs)
install(TARGETS kresp kresp-make RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pages carry the release version; they are installed gzip-compressed,
# without a name or time stamp in the gzip header, so that the packages are
# the same from one build to the next.
find_program(KRESP_GZIP gzip REQUIRED)
set(KRESP_MAN_PAGES)
foreach(page kresp.1 kresp-make.1)
  configure_file("${PROJECT_SOURCE_DIR}/man/${page}.in" "${PROJECT_BINARY_DIR}/man/${page}" @ONLY)
  list(APPEND KRESP_MAN_PAGES "${PROJECT_BINARY_DIR}/man/${page}")
  execute_process(COMMAND "${KRESP_GZIP}" -9nkf "${PROJECT_BINARY_DIR}/man/${page}"
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES "${PROJECT_BINARY_DIR}/man/${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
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

# A native package's changelog, dated by SOURCE_DATE_EPOCH when it is set,
# else by the last commit, so that two builds of one source agree.
set(KRESP_CONTACT "KRESP maintainers <maintainers@kresp.invalid>")
set(KRESP_RELEASE_TIME "$ENV{SOURCE_DATE_EPOCH}")
if(KRESP_RELEASE_TIME STREQUAL "")
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE KRESP_RELEASE_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(KRESP_RELEASE_TIME STREQUAL "")
  string(TIMESTAMP KRESP_RELEASE_TIME "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d "@${KRESP_RELEASE_TIME}" OUTPUT_VARIABLE KRESP_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${PROJECT_BINARY_DIR}/changelog"
     "kresp (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- ${KRESP_CONTACT}  ${KRESP_RELEASE_DATE}\n")
execute_process(COMMAND "${KRESP_GZIP}" -9nkf "${PROJECT_BINARY_DIR}/changelog"
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME kresp)
set(CPACK_PACKAGE_VENDOR "KRESP")
set(CPACK_PACKAGE_CONTACT "${KRESP_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "script-driven file patcher and its script maker")
set(CPACK_PACKAGE_DESCRIPTION
    "kresp applies a patch script to a copy of a file; kresp-make writes such a\n\
script from an original and a modified file, checks scripts, and prints check\n\
values (CRC32, MD5, SHA-1).")
# The .deb installs under /usr; the .tar.gz holds bin/ and share/ in one folder.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "kresp-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)
