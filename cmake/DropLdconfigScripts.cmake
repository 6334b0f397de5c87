# Run by cpack after it has built the package (CPACK_POST_BUILD_SCRIPTS). CPack's Debian
# generator gives any package with a shared object in a folder under /usr/lib a postinst and a
# postrm that run ldconfig, even when the folder is a program's private one such as
# /usr/lib/velorin, which ldconfig never reads: the scripts would do nothing. This package has no
# other maintainer script, so both are taken out and the package is put together again.
#
# Only the exact scripts CPack writes are taken out. Any other text (CPack worded them anew, or
# the package gained a script of its own), or none at all, stops the packaging with a message and
# takes the package away: this step must then be looked at again rather than guess.
find_program(DPKG_DEB dpkg-deb REQUIRED)

set(ldconfig_script_postinst "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(ldconfig_script_postrm "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(file ${tree}/DEBIAN/${script})
    if(NOT EXISTS ${file})
      file(REMOVE_RECURSE ${tree} ${package})
      message(FATAL_ERROR "CPack wrote no ${script} into ${package}, where it used to write one "
                          "that runs ldconfig: look at cmake/DropLdconfigScripts.cmake again.")
    endif()
    file(READ ${file} text)
    if(NOT text STREQUAL ldconfig_script_${script})
      file(REMOVE_RECURSE ${tree} ${package})
      message(FATAL_ERROR "The ${script} in ${package} is not the ldconfig script this step "
                          "takes out; CPack may word it differently now. It reads:\n${text}\n"
                          "Look at cmake/DropLdconfigScripts.cmake again.")
    endif()
    file(REMOVE ${file})
  endforeach()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
