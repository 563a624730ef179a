# vexel_module(NAME DEPS ... [EXCLUDE file ...]): a static library vexel_NAME from every source in
# NAME/ but the excluded ones (paths below NAME/, built into a library of their own).
# Sources are globbed so that a new file joins the build without touching this list.
function(vexel_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.c)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${name}/${excluded})
  endforeach()
  if(sources)
    add_library(vexel_${name} STATIC ${sources})
    target_include_directories(vexel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(vexel_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(vexel_${name} INTERFACE)
    target_include_directories(vexel_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(vexel_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# What the sanitizers must not report: outside libraries' own leaks and races (sanitizer builds).
set(VEXEL_SANITIZER_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp:second_deadlock_stack=1")

# vexel_test(NAME DEPS ...): one GoogleTest binary from tests/NAME/*.cpp, run by CTest.
# DISPLAY: the test opens windows; CTest runs it on a virtual X server of its own (xvfb-run).
function(vexel_test name)
  cmake_parse_arguments(ARG "THREADED;DISPLAY" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} vexel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_DISPLAY)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:test_${name}> --gtest_brief=1)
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
