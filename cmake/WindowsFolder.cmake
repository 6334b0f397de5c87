# What velorin.exe and velorin-log.exe need beside them on a bare Windows, and nothing else: Qt's
# DLLs and the plug-ins the window loads (the Windows platform and its style, the offscreen
# platform for runs without a display, the icon reader), MinGW's C++ run-time DLLs, the face the
# window is laid out in, which Windows lacks (ShippedFont.h), and the one velorin-log plot writes
# its picture's text in (off the screen Qt has no other; PNG itself is Qt's Gui, no plug-in). Qt's
# SVG module when the Windows build has it (scripts/build-windows-qtsvg.sh). The same files go into bin/ of the build folder, where the
# program and the tests' programs run as they are, and from there into the folder that
# `cmake --install` lays out and CPack packs.
set(qt_bin_dir ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
set(qt_plugin_dir ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
set(velorin_qt_dlls Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll)
set(velorin_qt_plugins
  platforms/qwindows.dll
  platforms/qoffscreen.dll
  styles/qwindowsvistastyle.dll
  imageformats/qico.dll)
set(velorin_runtime_dlls libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
set(velorin_faces
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)


set(velorin_folder_files)  # pairs of: source file, folder inside the program's folder
foreach(dll ${velorin_qt_dlls})
  list(APPEND velorin_folder_files ${qt_bin_dir}/${dll} .)
endforeach()
if(TARGET Qt6::Svg)
  # In a prefix of its own beside Qt's.
  get_target_property(qt_svg_dll Qt6::Svg IMPORTED_LOCATION_RELEASE)
  list(APPEND velorin_folder_files ${qt_svg_dll} .)
endif()
foreach(plugin ${velorin_qt_plugins})
  get_filename_component(kind ${plugin} DIRECTORY)
  list(APPEND velorin_folder_files ${qt_plugin_dir}/${plugin} ${kind})
endforeach()
foreach(dll ${velorin_runtime_dlls})
  # The compiler knows where its own run-time DLLs are, whichever GCC version it is.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path "${path}" REALPATH)
  list(APPEND velorin_folder_files ${path} .)
endforeach()
foreach(face ${velorin_faces})
  list(APPEND velorin_folder_files ${face} fonts)
endforeach()

set(runtime_copies)
set(pairs ${velorin_folder_files})
while(pairs)
  list(POP_FRONT pairs file folder)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: the Windows folder needs it "
      "(Qt from scripts/build-windows-qt.sh, g++-mingw-w64-x86-64-posix, fonts-dejavu-core)")
  endif()
  get_filename_component(name ${file} NAME)
  set(copy ${CMAKE_BINARY_DIR}/bin/${folder}/${name})
  if(name MATCHES "\\.dll$")
    # Debian's MinGW run-time DLLs carry their debugging sections (libstdc++ is 23 MB with them,
    # 2 without); neither the operator's folder nor the tests need them.
    set(copy_command ${CMAKE_STRIP} --strip-unneeded -o ${copy} ${file})
  else()
    set(copy_command ${CMAKE_COMMAND} -E copy ${file} ${copy})
  endif()
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/${folder}
    COMMAND ${copy_command}
    DEPENDS ${file} VERBATIM)
  list(APPEND runtime_copies ${copy})
  install(FILES ${copy} DESTINATION ${folder})
endwhile()
# The tests' programs run from bin/ too and need Qt's test library there; the operator's folder
# does not get it.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/Qt6Test.dll
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_bin_dir}/Qt6Test.dll ${CMAKE_BINARY_DIR}/bin/
  DEPENDS ${qt_bin_dir}/Qt6Test.dll VERBATIM)
add_custom_target(windows_runtime ALL DEPENDS ${runtime_copies} ${CMAKE_BINARY_DIR}/bin/Qt6Test.dll)
