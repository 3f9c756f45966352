# Sources of the quick-access half of the main window; compiled into kavro_window.
set(KAVRO_QUICKACCESS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/QuickAccessStubs.cpp
)
