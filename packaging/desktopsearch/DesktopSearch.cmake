# The desktop's own search: GNOME Shell's search provider file, KRunner's D-Bus plugin file and
# the session bus's service file that starts Kavro (without a window) for a search.
set(_kavro_search_dir ${CMAKE_CURRENT_SOURCE_DIR}/desktopsearch)
install(FILES ${_kavro_search_dir}/${KAVRO_APP_ID}.search-provider.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
install(FILES ${_kavro_search_dir}/${KAVRO_APP_ID}.krunner.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins)

# The service file names the program by its absolute path, known only when the install runs.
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
")
