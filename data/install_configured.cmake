# The install step of laama_install_configured() (CMakeLists.txt): fills
# in one file with the paths of this install, where CMAKE_INSTALL_PREFIX is
# the install's own (cmake --install --prefix, CPack's /usr), compresses it
# when asked, and installs it. The file is laama_made in a folder of this
# destination's own, so installs to different places can run at once.
set(LAAMA_INSTALL_FULL_BINDIR ${CMAKE_INSTALL_PREFIX}/${laama_bindir})
set(LAAMA_INSTALL_FULL_DOCDIR ${CMAKE_INSTALL_PREFIX}/${laama_docdir})
set(LAAMA_INSTALL_FULL_UNITDIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
set(LAAMA_INSTALL_FULL_MODULEDIR ${CMAKE_INSTALL_PREFIX}/lib/laama)
# The same for a manual page: hyphens as roff wants them, and a place to
# break the line after each slash, so that a long prefix still fits.
foreach(folder UNITDIR MODULEDIR)
  string(REPLACE "-" "\\-" roff "${LAAMA_INSTALL_FULL_${folder}}")
  string(REPLACE "/" "/\\:" LAAMA_ROFF_${folder} "${roff}")
endforeach()
string(TIMESTAMP LAAMA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

string(MD5 laama_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(laama_made ${laama_staging}/${laama_key}/${laama_name})
configure_file(${laama_source} ${laama_made} @ONLY NO_SOURCE_PERMISSIONS)
if(laama_gzip)
  file(REMOVE ${laama_made}.gz)
  execute_process(COMMAND gzip -9n ${laama_made} COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND laama_made .gz)
endif()
file(INSTALL ${laama_made} DESTINATION ${CMAKE_INSTALL_PREFIX}/${laama_destination}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
