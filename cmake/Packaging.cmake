# Debian packages with CPack: scripts/package configures with CMAKE_INSTALL_PREFIX=/usr and
# runs cpack. One package per install component:
#   halvex-t44      the configurator, halvex-t44ctl, their data, the udev rule and the
#                   desktop integration
#   halvex-t44-sim  the virtual keyboard, for development and demonstrations
# Dependencies come from the shared libraries the programs link (dpkg-shlibdeps).

set(T44_DEB_COMPONENTS halvex-t44 halvex-t44-sim)

# Every Debian package carries its copyright file and its changelog.
foreach(component ${T44_DEB_COMPONENTS})
  set(T44_DEB_PACKAGE ${component})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/${component}/changelog @ONLY)
  set(gz ${CMAKE_BINARY_DIR}/debian/${component}/changelog.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${T44_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/${component}/changelog > ${gz}
    DEPENDS ${CMAKE_BINARY_DIR}/debian/${component}/changelog VERBATIM)
  list(APPEND T44_DEB_CHANGELOGS ${gz})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${gz}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
endforeach()
add_custom_target(deb-changelogs ALL DEPENDS ${T44_DEB_CHANGELOGS})

# The autostart entry lives in /etc, so dpkg keeps a user's change to it.
file(WRITE ${CMAKE_BINARY_DIR}/debian/halvex-t44/conffiles "${T44_AUTOSTART_DIR}/halvex-t44.desktop\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvex-t44)
set(CPACK_PACKAGE_VENDOR Halvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Halvex T44 maintainers <maintainers@halvex.example.org>")
# The first line of each component's description is its summary.
set(CPACK_PACKAGE_HOMEPAGE_URL "https://halvex.example.org/t44-arc")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${T44_DEB_COMPONENTS})
# Absolute destinations (/etc/xdg/autostart) land in the package, not on this machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HALVEX-T44_PACKAGE_NAME halvex-t44)
set(CPACK_DEBIAN_HALVEX-T44_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_HALVEX-T44_DESCRIPTION
    "configurator of the Halvex T44-ARC keyboard
Changes what the Halvex T44-ARC USB RGB gaming keyboard keeps in its own
memory: key and G key assignments of the three on-board profiles, macros,
lighting, the active profile and the USB report rate. The program lives in
the tray and starts hidden at login.
.
halvex-t44ctl does the same from the command line; 'halvex-t44ctl doctor'
finds out why a keyboard is not reached. A udev rule lets the user at the
computer reach the keyboard without root.")
# The profile manager's column headings are Chinese characters, which the usual Latin fonts lack.
set(CPACK_DEBIAN_HALVEX-T44_PACKAGE_RECOMMENDS fonts-droid-fallback)
set(CPACK_DEBIAN_HALVEX-T44_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_BINARY_DIR}/debian/halvex-t44/conffiles)

set(CPACK_DEBIAN_HALVEX-T44-SIM_PACKAGE_NAME halvex-t44-sim)
set(CPACK_DEBIAN_HALVEX-T44-SIM_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_HALVEX-T44-SIM_DESCRIPTION
    "virtual Halvex T44-ARC keyboard
Plays the Halvex T44-ARC keyboard's firmware over Unix sockets laid out like
the system's HID devices, or as real HID devices through /dev/uhid, with
commands to unplug it, drop or refuse replies and send key events. For
trying the configurator and its command-line tool without the keyboard.")

include(CPack)

if(BUILD_TESTING)
  # The desktop entries and the metainfo as the desktop's tools read them (skipped where the
  # tools are not installed).
  add_test(NAME package.desktop_files_validate COMMAND sh -c
    "command -v desktop-file-validate > /dev/null && command -v appstreamcli > /dev/null || \
     { echo 'needs desktop-file-utils and appstream'; exit 77; }; \
     desktop-file-validate \"$0\"/*.desktop && appstreamcli validate --no-net \"$0\"/*.metainfo.xml"
    ${PROJECT_SOURCE_DIR}/data/desktop)
  set_tests_properties(package.desktop_files_validate PROPERTIES LABELS unit SKIP_RETURN_CODE 77)
  # The package installed with apt-get into a fresh Debian root. It downloads a system, so
  # it runs only with T44_PACKAGE_TEST=1 in the environment and is skipped otherwise.
  add_test(NAME package.installs_into_a_fresh_root COMMAND ${PROJECT_SOURCE_DIR}/scripts/package-test)
  set_tests_properties(package.installs_into_a_fresh_root PROPERTIES
    LABELS package SKIP_RETURN_CODE 77 TIMEOUT 1800)
endif()
