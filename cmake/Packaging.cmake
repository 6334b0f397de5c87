# A Debian package of the installed tree: the program, the serial-link library, the simulator,
# the menu entry and the icons. Build it with `cpack --config <build>/CPackConfig.cmake`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VENDOR "Velorin")
set(CPACK_PACKAGE_CONTACT "Velorin developers <velorin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operates the measuring and control device of a seeding machine over a serial line")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Velorin opens the device's serial port, sends crop codes, runs measuring cycles\n and shows the samples as a trace with numeric readouts. Includes the serial-link\n library libELEXS.so and the device simulator velorin-devsim.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The Qt and C++ runtime dependencies are read off the binaries; the fonts the window falls back
# to are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
