# Instrumented builds.
#
# IMQ_SANITIZE=ON: AddressSanitizer and UndefinedBehaviorSanitizer on every target, any
# undefined behaviour aborting the program (scripts/test-sanitize.sh builds this into
# build-asan/ and runs the whole test suite in it).
#
# IMQ_FUZZ=ON (clang only): the libraries are instrumented for libFuzzer's coverage together
# with both sanitizers, and the targets under fuzz/ are added (scripts/fuzz.sh builds them into
# build-fuzz/ and runs each for a bounded time).

option(IMQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(IMQ_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)

set(IMQ_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)

if(IMQ_SANITIZE AND IMQ_FUZZ)
  message(FATAL_ERROR "IMQ_SANITIZE and IMQ_FUZZ are separate build trees: choose one")
endif()

if(IMQ_SANITIZE)
  add_compile_options(${IMQ_SANITIZER_FLAGS})
  add_link_options(${IMQ_SANITIZER_FLAGS})
endif()

if(IMQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "IMQ_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # clang also reports an offset added to a null pointer, which RapidJSON's stack does on its
  # first push (rapidjson/internal/stack.h, Reserve). That check alone may go on, so the one
  # report in that header can be suppressed (fuzz/ubsan.supp); UBSAN_OPTIONS=halt_on_error=1
  # keeps it fatal everywhere else.
  add_compile_options(-fsanitize=fuzzer-no-link ${IMQ_SANITIZER_FLAGS}
                      -fsanitize-recover=pointer-overflow)
  add_link_options(${IMQ_SANITIZER_FLAGS})
endif()
