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
