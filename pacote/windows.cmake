# The Windows downloads: zumbrelo-<version>-windows.zip, holding zumbrelo.exe (static, with its
# icon and version inside), a short LEIA-ME.txt and the guide, guia.html; and
# zumbrelo-<version>-windows.msi, the installer, built by wixl from zumbrelo.wxs with the same
# program, stripped, and the guide.
configure_file(LEIA-ME.txt.in LEIA-ME.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS zumbrelo RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt ${guia_html} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zumbrelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zumbrelo-${PROJECT_VERSION}-windows)
set(CPACK_STRIP_FILES ON)
include(CPack)

# fazer_msi.sh runs wixl and msibuild (msitools): looked for here, so that a missing one stops
# the configure rather than the build.
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)
set(msi ${CMAKE_BINARY_DIR}/zumbrelo-${PROJECT_VERSION}-windows.msi)
set(wxs ${CMAKE_CURRENT_SOURCE_DIR}/zumbrelo.wxs)
set(icone ${PROJECT_SOURCE_DIR}/resources/icone.ico)
add_custom_command(OUTPUT ${msi}
                   COMMAND ${CMAKE_STRIP} -o zumbrelo.exe $<TARGET_FILE:zumbrelo>
                   COMMAND ${CMAKE_COMMAND} -E copy ${icone} icone.ico
                   COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fazer_msi.sh ${wxs} ${PROJECT_VERSION} ${msi}
                   WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                   DEPENDS zumbrelo ${wxs} ${icone} ${guia_html} ${CMAKE_CURRENT_SOURCE_DIR}/fazer_msi.sh
                   COMMENT "The Windows installer")
add_custom_target(instalador_msi ALL DEPENDS ${msi})
if(ZUMBRELO_BUILD_TESTS)
  add_test(NAME instalador_msi
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/testar_msi.sh ${wxs} ${CMAKE_CURRENT_BINARY_DIR}/zumbrelo.exe ${icone}
                   ${guia_html} ${PROJECT_VERSION})
  set_tests_properties(instalador_msi PROPERTIES TIMEOUT 300)
endif()
