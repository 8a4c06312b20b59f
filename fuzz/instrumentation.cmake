# The libFuzzer build (ZEMBREL_FUZZ_LIBFUZZER): every object of ours carries libFuzzer's coverage
# and the sanitizers; only the fuzz programs link libFuzzer itself (fuzz/CMakeLists.txt).
if(NOT ZEMBREL_FUZZ_LIBFUZZER)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZEMBREL_FUZZ_LIBFUZZER needs clang (the fuzz preset uses clang++-14)")
endif()
if(ZEMBREL_SANITIZE)
  message(FATAL_ERROR "ZEMBREL_FUZZ_LIBFUZZER brings its own sanitizers: leave ZEMBREL_SANITIZE off")
endif()
# clang 14 cannot place the function-type check (-fsanitize=function) in front of the parts it
# splits a coroutine into once coverage is on ("Cannot represent a difference across sections"),
# and QCoro's coroutines are in most of our files; the other checks of "undefined" stay.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
