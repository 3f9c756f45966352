# Sources of the quick-access half of the main window; compiled into kavro_window.
set(KAVRO_QUICKACCESS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MenuCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/MenuCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuickAccessParts.h
  ${CMAKE_CURRENT_LIST_DIR}/QuickAccessSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryMenus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PButtons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SButtons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MGroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultListMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrayBinding.cpp
)
