# A Debian package of the installed tree: the program, its serial-link library in the private
# folder /usr/lib/velorin, the simulator, the manual pages, the menu entry, the AppStream record
# and the icons. Build it from a Release build folder: `cpack` there (or `cmake --build <build>
# --target package`); the .deb lands in the build folder, wherever cpack is run from.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velorin")
set(CPACK_PACKAGE_CONTACT "Velorin developers <velorin-dev@lists.velorin.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's program for a seeding machine's measuring device")
# CPack indents these lines and turns the empty one into the " ." of Debian's control format;
# each stays within the 80 columns that Debian allows.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Velorin runs the measuring and control device of a seeding machine over a"
  "serial line: it opens the device's port, sends the crop codes, runs measuring"
  "cycles and shows the samples as a trace with numeric readouts."
  ""
  "velorin-ports lists the machine's serial devices and names the program's"
  "ports once for good, e.g. COM4 for a USB adapter's /dev/serial/by-id name."
  "velorin-log keeps a bounded record of the serial line on request and reads it"
  "back."
  ""
  "The package also holds the device simulator velorin-devsim, which plays the"
  "device on a pseudo-terminal so that the program can be tried without the"
  "machine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# cpack works in, and writes the package to, the folder it is run from unless told otherwise; the
# build folder keeps the source tree clean.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# The Qt, C++ and libudev (for velorin-ports) runtime dependencies are read off the binaries; the
# fonts the window falls back to are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# The library is a plug-in loaded by path, not one for other programs to link: no shlibs file.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
# Takes out again the ldconfig scripts that CPack adds for the library (why: see the script).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DropLdconfigScripts.cmake)

# The package's version is the changelog's latest entry; the two must not drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^velorin \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog's latest entry (${latest_entry}) is not for version "
                      "${CPACK_PACKAGE_VERSION}: add an entry for it.")
endif()

include(CPack)
