include(GoogleTest)

# kavro_add_gtest(NAME SOURCES ... LIBS ... [TIMEOUT SECONDS]) and kavro_add_qtest(NAME ...): a
# GoogleTest binary whose every case is a CTest test of its own, named NAME/Suite.Case.
# kavro_add_gtest makes a core test (GoogleTest's own main); kavro_add_qtest a GUI test (the
# QApplication main of tests/support, Qt's offscreen platform). Each case carries the label
# "core" or "gui" (LABELS may only repeat it); kavro_label_tests() adds the folder's name.
# TIMEOUT is per case (default 300 s). RUN_UNDER runs the binary through a wrapper program (for
# listing and for every case); a case the wrapper skips exits 77.
#
# The cases are listed when CTest runs (PRE_TEST), not after the build: listing starts the
# binary, and a GUI binary may not be able to start where the build runs.
function(_kavro_add_test_binary kind name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;RUN_UNDER" ${ARGN})
  list(REMOVE_ITEM ARG_LABELS ${kind})
  if(ARG_LABELS)
    message(FATAL_ERROR "${name}: a test case's labels are its kind (${kind}) and its folder")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  set(properties LABELS ${kind} TIMEOUT ${ARG_TIMEOUT})
  if(kind STREQUAL "gui")
    target_link_libraries(${name} PRIVATE kavro_test_qtmain Qt6::Test)
    list(APPEND properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(ARG_RUN_UNDER)
    # gtest_discover_tests runs the binary through this target property.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUN_UNDER}")
    list(APPEND properties SKIP_RETURN_CODE 77)
  endif()
  # One property value each: gtest_discover_tests flattens lists.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}/"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

function(kavro_add_gtest name)
  _kavro_add_test_binary(core ${name} ${ARGN})
endfunction()

function(kavro_add_qtest name)
  _kavro_add_test_binary(gui ${name} ${ARGN})
endfunction()

# kavro_layer_headers(TARGET FOLDER): the target's headers are included as "FOLDER/Name.h".
# Each target publishes an include directory that holds its own folder only (a link to it), so
# a target finds the headers of exactly the targets it links: a header of a layer above it, or
# of one it does not use, is not found.
function(kavro_layer_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
