# The Windows build, cross-compiled on Debian with cmake/mingw-w64-x86_64.cmake against the Qt of
# scripts/build-windows-qt.sh. It makes velorin.exe, ELEXS.dll, velorin-log.exe and the
# technician's velorin-ports.exe; the simulator and the bench stay Linux tools. bin/ is a folder that runs as it is, with the tests'
# programs beside the program; `cmake --install` lays out the folder the operator gets, which
# CPack packs into the zip and the installer (cmake/WindowsPackaging.cmake).
if(NOT CMAKE_CROSSCOMPILING OR NOT MINGW)
  message(FATAL_ERROR "The Windows build is made with MinGW-w64 on Linux: "
    "scripts/build-windows.sh, or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake")
endif()

# Programs and the library without their symbols, stripped as they are linked: a strip run at
# every install would stamp the files anew each time, and the folder, zip and installer would be
# made again though nothing changed.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
# velorin-log plot's SVG, when Qt's SVG module was built for Windows beside Qt
# (scripts/build-windows-qtsvg.sh); without it velorin-log.exe draws PNG only.
find_package(Qt6 QUIET OPTIONAL_COMPONENTS Svg)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# The DLLs come with the program, not with the system: no run-time library the C++ program
# needs may be missing on a bare Windows, and the serial-link library has only Windows' own.
add_subdirectory(protocol)
add_subdirectory(elexs)
add_subdirectory(link)
add_subdirectory(measure)
add_subdirectory(linelog)
add_subdirectory(logtool)
add_subdirectory(ports)
add_subdirectory(app)
include(cmake/WindowsFolder.cmake)
if(BUILD_TESTING)
  # The window's tests and the measuring code's need no POSIX, and the loader has a test of its
  # own on Windows; a Linux build configured with -DVELORIN_WINDOWS_BUILD=<this folder> runs them
  # under Wine (tests/windows_app/).
  set(VELORIN_WINDOWS_TEST_PARTS app measure windows_app)
  add_subdirectory(tests)
  # The library's Windows-side test programs too, so that one folder serves all of ctest -L windows.
  if(EXISTS ${PROJECT_SOURCE_DIR}/tests/windows/cross/CMakeLists.txt)
    add_subdirectory(tests/windows/cross)
  endif()
  # And the bench's Win32 yardstick, for velorin-bench --windows-build on this folder.
  add_subdirectory(bench/windows)
endif()
include(cmake/WindowsPackaging.cmake)
