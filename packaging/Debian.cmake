# The Debian package of the POSIX build, as Debian's policy and lintian want it: the copyright file
# in machine-readable form, made from LICENSE; the changelog and the manual pages compressed with
# gzip -9n, so that they carry no name or time; a stripped binary; an English description.

set(CRONOMETRO_MAINTAINER "cronometro developers <cronometro@localhost>"
    CACHE STRING "The package's maintainer, as whoever publishes it is")

# DEP-5: the licence's text, each line indented by one blank and each empty line a lone ".".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" grant)
string(SUBSTRING "${licence}" ${grant} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(copyright ${PROJECT_BINARY_DIR}/packaging/copyright)
file(WRITE ${copyright} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: cronometro

Files: *
Copyright: 2026 the cronometro developers
License: Expat

License: Expat
 ${licence}
")

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)

# Each file compressed as Debian ships it: gzip -9n.
set(compressed)
foreach(pair "packaging/changelog;${PROJECT_BINARY_DIR}/packaging/changelog"
             "man1/cronometro.1;${PROJECT_SOURCE_DIR}/man/cronometro.1"
             "it/man1/cronometro.1;${PROJECT_SOURCE_DIR}/man/it/cronometro.1")
  list(GET pair 0 name)
  list(GET pair 1 source)
  set(output ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
  get_filename_component(directory ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/compressed/man1/cronometro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/compressed/it/man1/cronometro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/it/man1)
install(FILES ${copyright} ${PROJECT_BINARY_DIR}/compressed/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CRONOMETRO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console stopwatch: the seconds between two key presses")
# The summary is the description's first line; this is what follows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A stopwatch for the terminal. It asks, in Italian, for a key press, then for
a second one, and writes how many seconds passed between the two, to the
millisecond; it then waits for one last key, so that the result stays on the
screen. Keys are read raw from the terminal itself, and the terminal always
gets its mode back.")
