# The .deb: the executable, its menu entry, its icon in the hicolor theme at every size the
# window icon holds, the AppStream metadata, the package's own documents and the user's guide
# (HTML, which Debian leaves uncompressed so that a browser opens it).
include(GNUInstallDirs)

# The version's date as the Debian changelog spells it, and the maintainer (a placeholder address
# until the project has one).
execute_process(COMMAND date -u -R -d "${ZUMBRELO_DATA_VERSAO} 12:00" OUTPUT_VARIABLE ZUMBRELO_DATA_CHANGELOG
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ZUMBRELO_MANTENEDOR "Equipe Zumbrelo <equipe@zumbrelo.example.org>")

install(TARGETS zumbrelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES zumbrelo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The AppStream id is reverse-DNS under the maintainer's domain, a placeholder until the
# project has a domain of its own.
set(id_appstream org.example.zumbrelo.Zumbrelo)
configure_file(${id_appstream}.metainfo.xml.in ${id_appstream}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${id_appstream}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The theme's PNGs come from the generator that draws icone.ico, so both show the same picture.
set(tamanhos 16 24 32 48 64 128 256)
set(icones)
foreach(t IN LISTS tamanhos)
  list(APPEND icones ${CMAKE_CURRENT_BINARY_DIR}/hicolor/${t}x${t}/apps/zumbrelo.png)
endforeach()
add_custom_command(OUTPUT ${icones}
                   COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/gerar_icone.py --png ${CMAKE_CURRENT_BINARY_DIR}/hicolor
                   DEPENDS ${PROJECT_SOURCE_DIR}/tools/gerar_icone.py VERBATIM)
add_custom_target(icones_hicolor ALL DEPENDS ${icones})
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Debian wants the changelog compressed, without a time stamp in the gzip header.
configure_file(changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz COMMAND gzip -9n -c changelog > changelog.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(changelog_deb ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${guia_html} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page in Portuguese, as the window speaks, and in English under en/, with the
# version and its date; compressed the same way.
set(paginas_manual)
foreach(pagina IN ITEMS zumbrelo.1 en/zumbrelo.1)
  set(pagina_feita ${CMAKE_CURRENT_BINARY_DIR}/man/${pagina})
  configure_file(man/${pagina}.in ${pagina_feita} @ONLY)
  set(gz ${pagina_feita}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND gzip -9n -c ${pagina_feita} > ${gz} DEPENDS ${pagina_feita} VERBATIM)
  list(APPEND paginas_manual ${gz})
endforeach()
add_custom_target(manual_deb ALL DEPENDS ${paginas_manual})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/zumbrelo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/en/zumbrelo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/en/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zumbrelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries: the Qt translations (the choosers' buttons are in English without
# them), a font with Arial's metrics for the buttons, the sans font that fontconfig gives for
# Qt's default (on a system with nothing else, Liberation alone makes every label and box
# monospaced), and Qt's Wayland plugin: the X plugin comes with Qt itself, but a Wayland session
# without Xwayland has no X server, and without the plugin the program would end at start with
# a message on no screen a person sees.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation2 | fonts-liberation, fonts-dejavu-core, qt6-wayland")
# With Qt's GTK theme a GNOME desktop in a dark style gets a dark window too.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZUMBRELO_MANTENEDOR}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "packs a folder's files into numbered ZIP archives
Zumbrelo de Arquivos em Lote is a small desktop program: pick an origin and a
destination folder, type how many files go into one archive, and every file
below the origin is packed into arquivos_compactados_parte_1.zip, _2.zip and so
on, with one message box at the end.
.
Compacta todos os arquivos abaixo de uma pasta, em qualquer profundidade, em
vários arquivos ZIP numerados, cada um com no máximo a quantidade escolhida.")
include(CPack)
