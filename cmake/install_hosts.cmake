# Installs the hosts' install files (every file under hosts/) so that they
# name the door where this install puts it. The files in the source name the
# Debian package's paths (/usr/bin/velkdoor, /usr/share/velkdoor); an install
# under another prefix (/usr/local, --prefix at install time) gets its own,
# or a host's entry would start a door that is not there.
# Run at install time (install(CODE)) with VELK_HOSTS_SOURCE, VELK_HOSTS_STAGE
# (a folder of the build to copy them in), VELK_BINDIR and VELK_DATADIR set;
# CMAKE_INSTALL_PREFIX is the install's own.
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${VELK_${dir}}")
    set(velk_full_${dir} "${VELK_${dir}}")
  else()
    set(velk_full_${dir} "${CMAKE_INSTALL_PREFIX}/${VELK_${dir}}")
  endif()
endforeach()

# The paths as sed's replacement text takes them.
foreach(dir BINDIR DATADIR)
  string(REGEX REPLACE "([\\\\&|])" "\\\\\\1" velk_sed_${dir} "${velk_full_${dir}}")
endforeach()

# The paths go into shell scripts, ini and JSON files as they stand.
if(NOT "${velk_full_BINDIR}${velk_full_DATADIR}" MATCHES "^[-A-Za-z0-9/._+~@]*$")
  message(WARNING "The hosts' install files name ${velk_full_BINDIR}/velkdoor, which holds characters "
                  "a shell script or a host's entry would take apart: quote it in them by hand")
endif()

# A fresh copy of the files in a folder of this install's own, so that two
# installs at once (to two DESTDIRs) do not share it, and a file taken out of
# hosts/ is not installed from an earlier copy.
string(RANDOM LENGTH 12 velk_stage_name)
set(VELK_HOSTS_STAGE "${VELK_HOSTS_STAGE}/${velk_stage_name}")
file(REMOVE_RECURSE "${VELK_HOSTS_STAGE}")
file(MAKE_DIRECTORY "${VELK_HOSTS_STAGE}")
file(GLOB_RECURSE velk_host_files RELATIVE "${VELK_HOSTS_SOURCE}" "${VELK_HOSTS_SOURCE}/*")
foreach(rel IN LISTS velk_host_files)
  set(from "${VELK_HOSTS_SOURCE}/${rel}")
  set(to "${VELK_HOSTS_STAGE}/${rel}")
  # A file with a NUL byte (a host's binary record) is copied as it is: a CMake
  # string ends at NUL.
  file(READ "${from}" hex HEX)
  string(REGEX MATCH "^(..)*00" binary "${hex}")
  if(binary)
    get_filename_component(dir "${to}" DIRECTORY)
    file(COPY "${from}" DESTINATION "${dir}")
    continue()
  endif()
  # sed, byte for byte: CMake's own reading of a file drops its CRs.
  get_filename_component(dir "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND sed -e "s|/usr/bin/velkdoor|${velk_sed_BINDIR}/velkdoor|g"
                              -e "s|/usr/share/velkdoor|${velk_sed_DATADIR}/velkdoor|g" "${from}"
                  OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "The hosts' file ${rel} could not be copied (sed: ${failed})")
  endif()
endforeach()

# Under DESTDIR, as file(INSTALL) puts an absolute destination. Directories
# and scripts 0755, every other file 0644, whatever the umask.
set(velk_exec OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${VELK_HOSTS_STAGE}/" DESTINATION "${velk_full_DATADIR}/velkdoor/hosts"
     DIR_PERMISSIONS ${velk_exec}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     PATTERN "*.sh" PERMISSIONS ${velk_exec})
file(REMOVE_RECURSE "${VELK_HOSTS_STAGE}")
