# `cmake --install` and the Debian package: the programs in bin, the resources
# in share/tarnel (where resource_dir() looks, beside bin), a desktop entry and
# its icon. `cpack -G DEB` in a configured build tree makes the package.
option(TARNEL_INSTALL_SIMULADOR "Install tarnel-simulador, the receiver simulator, with the programs" ON)

foreach(program tarnel tarnel-exportar)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()
if(TARNEL_INSTALL_SIMULADOR AND TARGET tarnel-simulador)
  install(TARGETS tarnel-simulador RUNTIME DESTINATION bin)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/tarnel)
if(TARGET tarnel)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnel.desktop DESTINATION share/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/tarnel-logo.png DESTINATION share/icons/hicolor/256x256/apps
    RENAME tarnel.png)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR "Tarnel")
set(CPACK_PACKAGE_CONTACT "Tarnel maintainers <maintainers@tarnel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Collects the readings of Tarnel temperature and humidity loggers")
set(CPACK_PACKAGE_DESCRIPTION
  "Runs beside the Tarnel USB radio receiver, pairs loggers, downloads their memory into SQLite, shows it in a small window, exports yearly Excel workbooks and sends alarms through a Telegram bot.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarnel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Library dependencies come from the binaries themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (standard buttons, field menus) in Spanish, loaded at start,
# and Qt Charts (the history chart) by name as well; dpkg-shlibdeps adds the rest.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libqt6charts6")
# Run-time helpers that no binary links: the Secret Service that keeps the bot
# token, xdg-open, which shows the export folder, and the light face of the
# window's big values (regular without it).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, xdg-utils, fonts-open-sans")
include(CPack)
