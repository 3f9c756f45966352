# kavro_prop: the Properties dialog (Qt Widgets). Its message boxes go through the
# MessageBoxes service of kavro_components, the layer below.
add_library(kavro_prop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TformProp.h
  ${CMAKE_CURRENT_LIST_DIR}/TformProp.cpp
)
set_target_properties(kavro_prop PROPERTIES AUTOMOC ON)
target_include_directories(kavro_prop PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kavro_prop PUBLIC Qt6::Widgets PRIVATE kavro_components kavro_settings kavro_platform)
