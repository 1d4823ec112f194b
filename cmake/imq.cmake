# The runtime folder (XDG_RUNTIME_DIR) of the programs the tests run: the user's own only, as
# Qt wants it.
set(IMQ_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${IMQ_TEST_RUNTIME_DIR})
file(CHMOD ${IMQ_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# imq_test_build_flags(TARGET)
# A test's own code is built for the speed of building it: in an optimised build -O1 with line
# tables only, which is what a failure's backtrace needs (the full debug information of
# GoogleTest's and GoogleMock's templates was half a test file's compile time). The code under
# test keeps the build's own flags.
# Under the sanitizers it is not optimised at all: instrumenting GoogleTest's templates at -O1
# was a third of a test file's compile time there, and the code under test is what they watch.
function(imq_test_build_flags name)
  if(IMQ_SANITIZE)
    target_compile_options(${name} PRIVATE -O0 -g1)
  elseif(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
endfunction()

# imq_add_test(NAME SOURCES... LIBS ... [LABELS ...])
# A GoogleTest executable registered with CTest test by test. Tests get IMQ_SAMPLE_FILE,
# IMQ_GENERATOR and IMQ_FIXTURES as compile definitions.
function(imq_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  imq_test_build_flags(${name})
  if(NOT "GTest::gtest_main" IN_LIST T_LIBS AND NOT "imq::guitestmain" IN_LIST T_LIBS)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    IMQ_SAMPLE_FILE="${IMQ_SAMPLE_FILE}"
    IMQ_GENERATOR="${IMQ_GENERATOR}"
    IMQ_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    IMQ_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    IMQ_PLUGIN_DIR="${IMQ_PLUGIN_DIR}")
  # Qt's runtime folder: a private one of the build tree, so that the GUI programs neither warn
  # about a missing XDG_RUNTIME_DIR nor make one under the temporary folder.
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${IMQ_TEST_RUNTIME_DIR}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# imq_add_library(NAME [STATIC|SHARED|INTERFACE|OBJECT|MODULE] SOURCES ... LIBS ...
#                 [PRIVATE_LIBS ...] [HIDDEN])
# A library of the project (STATIC unless told). A target imq_foo gets the alias imq::foo (not a
# MODULE, which nothing links). The repository root is on its public include path, so includes
# name their folder ("quotes/quotesfile.h"). LIBS are linked publicly, PRIVATE_LIBS privately.
# HIDDEN keeps its symbols, inline ones too, out of the dynamic symbol table.
function(imq_add_library name)
  cmake_parse_arguments(L "STATIC;SHARED;INTERFACE;OBJECT;MODULE;HIDDEN" ""
                        "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  set(type STATIC)
  foreach(t SHARED INTERFACE OBJECT MODULE)
    if(L_${t})
      set(type ${t})
    endif()
  endforeach()
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "imq_add_library(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} ${type} ${L_SOURCES})
  if(name MATCHES "^imq_(.+)$" AND NOT type STREQUAL "MODULE")
    add_library(imq::${CMAKE_MATCH_1} ALIAS ${name})
  endif()
  if(type STREQUAL "INTERFACE")
    if(L_PRIVATE_LIBS OR L_HIDDEN)
      message(FATAL_ERROR "imq_add_library(${name}): an INTERFACE library has no PRIVATE_LIBS or HIDDEN")
    endif()
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR})
  if(L_LIBS)
    target_link_libraries(${name} ${scope} ${L_LIBS})
  endif()
  if(L_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${L_PRIVATE_LIBS})
  endif()
  if(L_HIDDEN)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
endfunction()
