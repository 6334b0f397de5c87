# Files that a Debian package holds compressed (manual pages, the changelog), compressed as Debian
# wants them: gzip -9n, best compression and no name or time stamp in the file, so that the same
# text always gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)

# velorin_gzip_for_debian(<source> <output variable>): a build rule that makes <source>.gz in the
# current build folder from <source>, and the path of that file in <output variable>.
function(velorin_gzip_for_debian source output_variable)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${output_variable} ${copy}.gz PARENT_SCOPE)
endfunction()
