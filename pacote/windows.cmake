# The Windows downloads: zumbrelo-<version>-windows.zip, holding zumbrelo.exe (static, with its
# icon and version inside) and a short LEIA-ME.txt; and zumbrelo-<version>-windows.msi, the
# installer, built by wixl from zumbrelo.wxs with the same program, stripped.
configure_file(LEIA-ME.txt.in LEIA-ME.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS zumbrelo RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zumbrelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zumbrelo-${PROJECT_VERSION}-windows)
set(CPACK_STRIP_FILES ON)
include(CPack)

find_program(WIXL wixl REQUIRED)
set(msi ${CMAKE_BINARY_DIR}/zumbrelo-${PROJECT_VERSION}-windows.msi)
set(wxs ${CMAKE_CURRENT_SOURCE_DIR}/zumbrelo.wxs)
set(icone ${PROJECT_SOURCE_DIR}/resources/icone.ico)
# wixl takes the files it packs by names relative to where it runs.
add_custom_command(OUTPUT ${msi}
                   COMMAND ${CMAKE_STRIP} -o zumbrelo.exe $<TARGET_FILE:zumbrelo>
                   COMMAND ${CMAKE_COMMAND} -E copy ${icone} icone.ico
                   COMMAND ${WIXL} -a x64 -D Versao=${PROJECT_VERSION} -D Programa=zumbrelo.exe -D Icone=icone.ico
                           -o ${msi} ${wxs}
                   WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                   DEPENDS zumbrelo ${wxs} ${icone}
                   COMMENT "The Windows installer")
add_custom_target(instalador_msi ALL DEPENDS ${msi})
if(ZUMBRELO_BUILD_TESTS)
  add_test(NAME instalador_msi
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/testar_msi.sh ${wxs} ${CMAKE_CURRENT_BINARY_DIR}/zumbrelo.exe ${icone}
                   ${PROJECT_VERSION})
  set_tests_properties(instalador_msi PROPERTIES TIMEOUT 300)
endif()
