# imq_add_test(NAME SOURCES... LIBS ... [LABELS ...])
# A GoogleTest executable registered with CTest test by test. Tests get IMQ_SAMPLE_FILE,
# IMQ_GENERATOR and IMQ_FIXTURES as compile definitions.
function(imq_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT "GTest::gtest_main" IN_LIST T_LIBS AND NOT "imq::guitestmain" IN_LIST T_LIBS)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    IMQ_SAMPLE_FILE="${IMQ_SAMPLE_FILE}"
    IMQ_GENERATOR="${IMQ_GENERATOR}"
    IMQ_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    IMQ_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    IMQ_PLUGIN_DIR="${IMQ_PLUGIN_DIR}")
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
