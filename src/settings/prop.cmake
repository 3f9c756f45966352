# kavro_prop: the Properties dialog (Qt Widgets). It uses the MessageBoxes interface of the
# window layer as a header only and does not link the window library.
add_library(kavro_prop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TformProp.h
  ${CMAKE_CURRENT_LIST_DIR}/TformProp.cpp
  ${PROJECT_SOURCE_DIR}/src/window/MessageBoxes.h
)
set_target_properties(kavro_prop PROPERTIES AUTOMOC ON)
target_include_directories(kavro_prop PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kavro_prop PUBLIC Qt6::Widgets PRIVATE kavro_settings kavro_platform)
