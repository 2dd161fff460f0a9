# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of it: the two programs, their man pages and the guides.
set(CMAKE_INSTALL_DOCDIR share/doc/velkdoor)
include(GNUInstallDirs)

# The version that --version prints.
target_compile_definitions(velk_door PRIVATE VELK_VERSION="${PROJECT_VERSION}")
target_compile_definitions(velk_docview PRIVATE VELK_VERSION="${PROJECT_VERSION}")

# The man pages: docs/man/*.scd is the source, scdoc makes the roff, gzip packs
# it as Debian ships man pages.
find_program(VELK_SCDOC scdoc)
if(NOT VELK_SCDOC)
  message(WARNING "scdoc not found (Debian package scdoc): no man pages are built")
else()
  set(man_pages)
  foreach(page velkdoor velkdocs)
    set(src ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.1)
    # The version is filled in first.
    set(filled ${CMAKE_BINARY_DIR}/man/${page}.1.scd)
    add_custom_command(
      OUTPUT ${out}.gz
      COMMAND ${CMAKE_COMMAND} -DIN=${src} -DOUT=${filled} -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/fill_man.cmake
      COMMAND sh -c "'${VELK_SCDOC}' < '${filled}' > '${out}' && gzip -9nf '${out}'"
      DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/fill_man.cmake
      COMMENT "Building the man page ${page}(1)"
      VERBATIM)
    list(APPEND man_pages ${out}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(TARGETS velkdoor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET velkdocs)
  install(TARGETS velkdocs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
file(GLOB velk_guides CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${velk_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screens DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Each host's own install files (Synchronet's install-xtrn.ini, ENiGMA½'s menu
# entries, Magicka's doors.ini section and scripts), as docs/HOSTS.md uses them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/hosts/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velkdoor/hosts USE_SOURCE_PERMISSIONS)

# The Debian package. Its runtime dependencies (libncursesw6, libtinfo6,
# libtelnet2, libc6, libstdc++6, ...) are read off the programs by dpkg-shlibdeps,
# so they follow whatever the build links, on any architecture (a Raspberry Pi's
# arm64 or armhf as well as amd64). Programs linked statically (VELK_STATIC_LIBS)
# name what they still use at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkdoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pellrow Software <sysop@pellrow.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "message-to-next-caller door for Linux BBS hosts")
set(CPACK_PACKAGE_DESCRIPTION
    "velkdoor keeps one message for the next caller of a bulletin board system: the
host starts it for the caller on line, who can read the message the previous
caller left or leave a new one. velkdocs shows the sysop manual.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VELK_STATIC_PROGRAMS)
  # Static programs need no shared library, but still the C library's name
  # services and locales of the version they were built with, and the
  # terminfo entries.
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE velk_glibc OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" velk_glibc "${velk_glibc}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${velk_glibc}), ncurses-base")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
