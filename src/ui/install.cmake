# Included by this directory's CMakeLists.txt.

# Desktop integration on freedesktop.org systems: the menu entry, the document type
# (recognised by the file's first bytes), the icons and the software-centre description
# (whose id is the desktop file's name). Nothing of this is written by the program itself.
if(UNIX AND NOT APPLE)
  include(GNUInstallDirs)
  set(MARROW_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
  install(FILES ${MARROW_DATA_DIR}/org.tallowmere.marrow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${MARROW_DATA_DIR}/org.tallowmere.marrow.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${MARROW_DATA_DIR}/marrow-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME marrow.xml)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/marrow.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/document.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
          RENAME application-x-marrow-save.svg)
  # Refresh the caches of the prefix installed into, as a package's triggers would;
  # skipped for staged installs (DESTDIR), where the package manager does it.
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
      set(_share "${CMAKE_INSTALL_PREFIX}/share")
      find_program(_update_mime update-mime-database)
      if(_update_mime)
        execute_process(COMMAND ${_update_mime} "${_share}/mime" RESULT_VARIABLE _ignored)
      endif()
      find_program(_update_desktop update-desktop-database)
      if(_update_desktop)
        execute_process(COMMAND ${_update_desktop} -q "${_share}/applications" RESULT_VARIABLE _ignored)
      endif()
      find_program(_update_icons gtk-update-icon-cache)
      if(_update_icons AND EXISTS "${_share}/icons/hicolor/index.theme")
        execute_process(COMMAND ${_update_icons} -q -t "${_share}/icons/hicolor" RESULT_VARIABLE _ignored)
      endif()
    endif()
  ]])
endif()
