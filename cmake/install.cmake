# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of it: the two programs, their man pages and the guides.
set(CMAKE_INSTALL_DOCDIR share/doc/velkdoor)
include(GNUInstallDirs)
# Directories as a distribution makes them whatever the umask of whoever
# installs (files are 0644 and programs 0755 by install()'s own default);
# also those CPack makes for the package.
set(velk_dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${velk_dir_mode})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${velk_dir_mode})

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
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screens DESTINATION ${CMAKE_INSTALL_DOCDIR}
        DIRECTORY_PERMISSIONS ${velk_dir_mode})
# Each host's own install files (Synchronet's install-xtrn.ini, ENiGMA½'s menu
# entries, Magicka's doors.ini section and scripts), as docs/HOSTS.md uses them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/hosts/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velkdoor/hosts
        DIRECTORY_PERMISSIONS ${velk_dir_mode} PATTERN "*.sh" PERMISSIONS ${velk_dir_mode})

# The copyright (the licence, LICENSE, in Debian's machine-readable form) and
# the changelog (Debian's form, packed as Debian packs it: gzip -9n, so that
# the same source makes the same package), where a Debian package has them.
# The package is native: the project makes its own, so the changelog is
# changelog.gz, and its first entry is this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog velk_changelog_top LIMIT_COUNT 1)
if(NOT velk_changelog_top MATCHES "^velkdoor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: the first entry is not version ${PROJECT_VERSION}: ${velk_changelog_top}")
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/cmake/debian/changelog' > '${CMAKE_BINARY_DIR}/changelog.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
  COMMENT "Packing the changelog"
  VERBATIM)
add_custom_target(velk_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: whatever `cmake --install` installs, the hosts' files
# under share/velkdoor/hosts included. Its runtime dependencies (libc6,
# libncursesw6, libtinfo6, libtelnet2, which brings zlib) are read off the
# programs by dpkg-shlibdeps, so they follow whatever the build links, on any
# architecture (a Raspberry Pi's arm64 or armhf as well as amd64).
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
  # A static program needs no shared library, but the C library's locales and
  # name services of the version it was built with. (The terminfo entries
  # come with ncurses-base, which every Debian system has.) lintian reports
  # this package's static programs and the libraries inside them.
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE velk_glibc OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" velk_glibc "${velk_glibc}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${velk_glibc})")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
