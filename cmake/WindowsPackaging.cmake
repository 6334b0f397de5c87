# The installer of the Windows folder: `cpack -G NSIS` in the build folder (scripts/build-windows.sh
# runs it) makes Velorin-<version>-setup.exe there with Debian's makensis. A 64-bit installer
# (amd64-unicode, no 32-bit stub), into %ProgramFiles%\Velorin, with a Start menu entry and an
# uninstaller that takes away what it put there and nothing else: the user's record and ports
# files live under %LOCALAPPDATA%, %APPDATA% and %PROGRAMDATA%, which it never removes. It makes
# the machine's %PROGRAMDATA%\elexs the administrators' alone (cmake/WindowsMachineFolder.nsh).
# `Velorin-<version>-setup.exe /S` installs silently, `Uninstall.exe /S` removes silently. Neither
# touches the folder while a program of it runs (cmake/WindowsInstaller.nsh). With /CurrentUser it
# installs for the user alone, who needs no administrator for it: into
# %LOCALAPPDATA%\Programs\Velorin, the user's Start menu and HKCU (cmake/WindowsInstallMode.nsh).
# CPack's own NSIS script asks for an administrator at the start; cmake/NSIS.template.in is that
# script (CMake 3.25's) with Velorin's changes, each marked "Velorin:".
set(VELORIN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Velorin)
set(CPACK_PACKAGE_VENDOR "Velorin")
set(CPACK_PACKAGE_VERSION ${VELORIN_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's program for a seeding machine's measuring device")
set(CPACK_PACKAGE_FILE_NAME Velorin-${VELORIN_PACKAGE_VERSION}-setup)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# One folder whatever the version, so that an update goes where the last one went.
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velorin)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Velorin)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Velorin)
set(CPACK_NSIS_DISPLAY_NAME Velorin)
# What the installer adds to CPack's script (cmake/WindowsInstaller.nsh): it finds a program of
# the folder running before it or the uninstaller touches a file, and completes the uninstall
# entry; the script's hooks call it.
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(VELORIN_NSIS_ADDITIONS ${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.nsh)
set(CPACK_NSIS_DEFINES "Target amd64-unicode
  !define VELORIN_REGISTRY_VENDOR '${CPACK_PACKAGE_VENDOR}'
  !define VELORIN_REGISTRY_KEY '${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'
  !define VELORIN_INSTALL_FOLDER '${CPACK_PACKAGE_INSTALL_DIRECTORY}'
  !define VELORIN_UNINSTALLER '${CPACK_NSIS_UNINSTALL_NAME}'
  !include '${VELORIN_NSIS_ADDITIONS}'
  !include '${CMAKE_CURRENT_LIST_DIR}/WindowsInstallMode.nsh'
  !include '${CMAKE_CURRENT_LIST_DIR}/WindowsMachineFolder.nsh'")
# CPack takes NSIS.template.in from here before its own.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "Push installed
  Call VelorinWaitForFolderFree")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Push removed
  Call un.VelorinWaitForFolderFree
  !insertmacro VELORIN_REMOVE_INSTALL_MODE")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro VELORIN_WRITE_INSTALL_MODE
  !insertmacro VELORIN_COMPLETE_UNINSTALL_ENTRY
  !insertmacro VELORIN_MACHINE_SETTING_FOLDER")
set(CPACK_NSIS_URL_INFO_ABOUT "https://velorin.org/")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/resources/velorin.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/resources/velorin.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME velorin.exe)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The Start menu's entry: Velorin\Velorin.lnk to the program at the folder's top.
set(CPACK_PACKAGE_EXECUTABLES velorin Velorin)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright)
# Stripped already (cmake/WindowsBuild.cmake, cmake/WindowsFolder.cmake).
set(CPACK_STRIP_FILES OFF)
include(CPack)
