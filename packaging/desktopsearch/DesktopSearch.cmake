# The desktop's own search: GNOME Shell's search provider file, KRunner's D-Bus plugin file and
# the session bus's service file that starts Kavro (without a window) for a search.
set(_kavro_search_dir ${CMAKE_CURRENT_SOURCE_DIR}/desktopsearch)
install(FILES ${_kavro_search_dir}/${KAVRO_APP_ID}.search-provider.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
install(FILES ${_kavro_search_dir}/${KAVRO_APP_ID}.krunner.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins)

# The service file and the desktop entry name the program by its absolute path, known only when
# the install runs: GNOME Shell drops a search provider whose desktop entry names a program it
# cannot find on its own PATH, which need not hold a per-user bin folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(_kavro_path "${CMAKE_INSTALL_BINDIR}/kavro")
else()
  set(_kavro_path "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kavro")
endif()
install(CODE "
  set(KAVRO_PATH \"${_kavro_path}\")
  string(MD5 _kavro_stage_id \"\$ENV{DESTDIR}|\${CMAKE_INSTALL_PREFIX}\")
  set(_kavro_stage \"${CMAKE_CURRENT_BINARY_DIR}/service-stage/\${_kavro_stage_id}\")
  configure_file(\"${_kavro_search_dir}/${KAVRO_APP_ID}.service.in\"
                 \"\${_kavro_stage}/${KAVRO_APP_ID}.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services\"
       TYPE FILE FILES \"\${_kavro_stage}/${KAVRO_APP_ID}.service\")
  file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/${KAVRO_APP_ID}.desktop\" _kavro_entry)
  foreach(_kavro_key Exec TryExec)
    string(REPLACE \"\n\${_kavro_key}=kavro\" \"\n\${_kavro_key}=\${KAVRO_PATH}\" _kavro_entry
           \"\${_kavro_entry}\")
  endforeach()
  file(WRITE \"\${_kavro_stage}/${KAVRO_APP_ID}.desktop\" \"\${_kavro_entry}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
       TYPE FILE FILES \"\${_kavro_stage}/${KAVRO_APP_ID}.desktop\")
  # GNOME Shell reads search providers from the system data folders only (XDG_DATA_DIRS).
  if(NOT \"\${CMAKE_INSTALL_PREFIX}\" MATCHES \"^/usr(/local)?/?\$\")
    message(STATUS \"GNOME Shell finds the search provider only when \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR} is in XDG_DATA_DIRS of the session\")
  endif()
")
