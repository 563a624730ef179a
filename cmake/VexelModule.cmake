# vexel_module(NAME [DIRS folder...] DEPS ...): a static library vexel_NAME from every source in the
# folders (default: NAME/).
# Sources are globbed so that a new file joins the build without touching this list.
#
# Its include path holds only its own folders and, through DEPS, those of the modules below it: each
# module gets a folder of its own under the build tree with links to its source folders only, so
# "ui/gtk/gtk_web_view.h" can be included where ui_gtk is linked and is a compile error elsewhere.
function(vexel_module name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${name})
  endif()
  set(include_root ${CMAKE_BINARY_DIR}/include/${name})
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
    get_filename_component(parent ${include_root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${include_root}/${dir} SYMBOLIC)
  endforeach()
  if(sources)
    add_library(vexel_${name} STATIC ${sources})
    target_include_directories(vexel_${name} PUBLIC ${include_root})
    target_link_libraries(vexel_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(vexel_${name} INTERFACE)
    target_include_directories(vexel_${name} INTERFACE ${include_root})
    target_link_libraries(vexel_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# What the sanitizers must not report: outside libraries' own leaks and races (sanitizer builds).
set(VEXEL_SANITIZER_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp:second_deadlock_stack=1")

# Runs a command on a virtual X server of its own; safe for runs started at the same moment.
set(VEXEL_XVFB_RUN ${PROJECT_SOURCE_DIR}/scripts/xvfb_run.sh)

# vexel_test(NAME [DIRS folder...] DEPS ...): one GoogleTest binary from the .cpp files of the folders
# below tests/ (default: NAME), run by CTest as NAME.
# DISPLAY: the test opens windows; CTest runs it on a virtual X server of its own.
function(vexel_test name)
  cmake_parse_arguments(ARG "THREADED;DISPLAY" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${name})
  endif()
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} vexel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_DISPLAY)
    add_test(NAME ${name} COMMAND ${VEXEL_XVFB_RUN} -s "-screen 0 1600x1000x24" $<TARGET_FILE:test_${name}> --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1)
  endif()
  # VEXEL_TEST_OUTPUT: where a test leaves what a person may want to look at (screenshots).
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "VEXEL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;VEXEL_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output/${name};${VEXEL_SANITIZER_ENVIRONMENT}"
    TIMEOUT 600)
  if(ARG_THREADED)
    set_tests_properties(${name} PROPERTIES LABELS threaded)
    add_dependencies(threaded_tests test_${name})
  endif()
endfunction()
