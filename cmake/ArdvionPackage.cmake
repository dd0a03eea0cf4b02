# The installed layout and the Debian package (scripts/package).
#
# Component "program" is the program folder as the updater replaces it: every
# program beside its settings file, the updater in "_Renewer". Component
# "system" is what the system package adds around it: launchers, the desktop
# entry and icons, metainfo, manual pages, the signing services' user units and
# the marker that sends the update check to the package.

set(ARDVION_PROGRAM_FOLDER opt/ardvion)
set(ARDVION_PROGRAMS ardvion ardvion-cli ardvion-sandbox ardvion-cryptod ardvion-cardd)
set(ARDVION_APP_ID org.ardvion.Ardvion)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS ${ARDVION_PROGRAMS} RUNTIME DESTINATION ${ARDVION_PROGRAM_FOLDER} COMPONENT program)
install(TARGETS ardvion-renewer RUNTIME DESTINATION ${ARDVION_PROGRAM_FOLDER}/_Renewer COMPONENT program)
install(FILES ${packaging}/ardvion.ini DESTINATION ${ARDVION_PROGRAM_FOLDER} COMPONENT program)

install(FILES ${packaging}/ardvion.pkg DESTINATION ${ARDVION_PROGRAM_FOLDER} COMPONENT system)
# Relative links, so that they also resolve in a package unpacked elsewhere.
file(MAKE_DIRECTORY ${generated}/bin)
foreach(program IN LISTS ARDVION_PROGRAMS ITEMS _Renewer/ardvion-renewer)
  get_filename_component(name ${program} NAME)
  file(CREATE_LINK ../../${ARDVION_PROGRAM_FOLDER}/${program} ${generated}/bin/${name} SYMBOLIC)
  install(FILES ${generated}/bin/${name} DESTINATION usr/bin COMPONENT system)
endforeach()
install(FILES ${packaging}/${ARDVION_APP_ID}.desktop DESTINATION usr/share/applications COMPONENT system)
string(TIMESTAMP ARDVION_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${packaging}/${ARDVION_APP_ID}.metainfo.xml ${generated}/${ARDVION_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${ARDVION_APP_ID}.metainfo.xml DESTINATION usr/share/metainfo COMPONENT system)
install(FILES ${packaging}/ardvion-cryptod.service ${packaging}/ardvion-cardd.service
  DESTINATION usr/lib/systemd/user COMPONENT system)
install(FILES ${packaging}/ardvion.svg DESTINATION usr/share/icons/hicolor/scalable/apps COMPONENT system)

# The icon in the theme's sizes and the manual pages from each program's
# --help, made when their tools (scripts/setup) are there.
find_program(RSVG_CONVERT rsvg-convert)
find_program(HELP2MAN help2man)
if(RSVG_CONVERT AND HELP2MAN)
  set(desktop_files)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${generated}/icons/${size}x${size}/ardvion.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${packaging}/ardvion.svg
      DEPENDS ${packaging}/ardvion.svg VERBATIM)
    install(FILES ${png} DESTINATION usr/share/icons/hicolor/${size}x${size}/apps COMPONENT system)
    list(APPEND desktop_files ${png})
  endforeach()

  set(summaries
    "ardvion=trader's terminal for warehouse trading of metal products"
    "ardvion-cli=command-line client of the exchange's services"
    "ardvion-sandbox=local training exchange serving every service the terminal calls"
    "ardvion-cryptod=local crypto service signing signature logins"
    "ardvion-cardd=local identity-card service signing card logins"
    "ardvion-renewer=updater replacing the terminal's program folder with a new version")
  foreach(entry IN LISTS summaries)
    string(REGEX REPLACE "=.*" "" program "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" summary "${entry}")
    set(page ${generated}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        ${HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8 --name=${summary} --output=${page} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} VERBATIM)
    install(FILES ${page}.gz DESTINATION usr/share/man/man1 COMPONENT system)
    list(APPEND desktop_files ${page}.gz)
  endforeach()
  add_custom_target(ardvion_desktop_files ALL DEPENDS ${desktop_files})
else()
  message(STATUS "rsvg-convert or help2man missing: no icons or manual pages (scripts/setup installs them)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ardvion)
set(CPACK_PACKAGE_VERSION ${ARDVION_FILE_VERSION})
set(CPACK_PACKAGE_CONTACT "Ardvion developers <ardvion@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trader's terminal for warehouse trading of metal products")
set(CPACK_PACKAGE_DESCRIPTION
  "The terminal connects a trader to the commodity exchange: logins by password or\nsignature, trading sessions, sale demands, buy blocks, deals and their\nconfirmations, messages to the broker. With a command-line client, the local\nsigning services and a training exchange to try it without a real exchange.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# The libraries the programs link come from dpkg-shlibdeps; what they load or
# start at run time is named here: Qt's display plugins, Qt's Russian texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, xdg-utils, qt6-wayland")
# The site's settings survive upgrades as a conffile.
file(WRITE ${generated}/conffiles "/${ARDVION_PROGRAM_FOLDER}/ardvion.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${generated}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
