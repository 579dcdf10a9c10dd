# The Windows download: zumbrelo-<version>-windows.zip, holding zumbrelo.exe (static, with its
# icon and version inside) and a short LEIA-ME.txt.
configure_file(LEIA-ME.txt.in LEIA-ME.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS zumbrelo RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zumbrelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zumbrelo-${PROJECT_VERSION}-windows)
set(CPACK_STRIP_FILES ON)
include(CPack)
