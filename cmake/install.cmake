# What `cmake --install` puts under the prefix: the two programs, their man
# pages, the sysop's guides and the hosts' install files. The Debian package
# (debian/, dpkg-buildpackage) is this same install under /usr.
set(CMAKE_INSTALL_DOCDIR share/doc/velkdoor)
include(GNUInstallDirs)
# Directories as a distribution makes them whatever the umask of whoever
# installs (files are 0644 and programs 0755 by install()'s own default);
set(velk_dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${velk_dir_mode})

# The version that --version prints; the directories --help names, those of
# the prefix the build is configured for.
target_compile_definitions(velk_door PRIVATE VELK_VERSION="${PROJECT_VERSION}"
                                             VELK_DOC_DIR="${CMAKE_INSTALL_FULL_DOCDIR}"
                                             VELK_HOSTS_DIR="${CMAKE_INSTALL_FULL_DATADIR}/velkdoor/hosts")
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
# The sysop's documents; those for the door's own engineers (the code map,
# the performance and reliability notes) stay in the source.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/HOSTS.md ${CMAKE_SOURCE_DIR}/docs/LINES.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screens DESTINATION ${CMAKE_INSTALL_DOCDIR}
        DIRECTORY_PERMISSIONS ${velk_dir_mode})
# Each host's own install files (Synchronet's install-xtrn.ini, ENiGMA½'s menu
# entries, Magicka's doors.ini section and scripts, whatever lies under hosts/),
# as docs/HOSTS.md uses them, naming the door's path of this install.
install(CODE "set(VELK_HOSTS_SOURCE \"${CMAKE_SOURCE_DIR}/hosts\")
set(VELK_HOSTS_STAGE \"${CMAKE_BINARY_DIR}/hosts-installed\")
set(VELK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(VELK_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/install_hosts.cmake\")")

# The copyright (the licence, LICENSE, in Debian's machine-readable form) and
# the changelog (Debian's form, packed as Debian packs it: gzip -9n, so that
# the same source makes the same files) where a Debian package has them, so
# that an install from the source and the package hold the same files. The
# package is native: the project makes its own, so the changelog is
# changelog.gz, and its first entry is this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog velk_changelog_top LIMIT_COUNT 1)
if(NOT velk_changelog_top MATCHES "^velkdoor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog: the first entry is not version ${PROJECT_VERSION}: ${velk_changelog_top}")
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/debian/changelog' > '${CMAKE_BINARY_DIR}/changelog.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog
  COMMENT "Packing the changelog"
  VERBATIM)
add_custom_target(velk_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
