# One place for compiler flags that every target of ours shares.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                    -Wcast-align -Woverloaded-virtual -Wformat=2)
if(ZEMBREL_WERROR)
  add_compile_options(-Werror)
endif()
if(ZEMBREL_SANITIZE)
  # The sanitizers' instrumentation makes GCC 12 see uninitialised reads that cannot happen (in
  # std::variant and Qt's containers); the sanitizers themselves catch the real ones at run time.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

# Code that only tests run (the tests themselves, the local backend, the benchmarks) keeps
# AddressSanitizer in the sanitizer build, but is compiled without optimisation and without the
# undefined-behaviour checks: together they more than halve its compile time, while what the
# tests exercise, the product's own libraries and programs, keeps every check.
macro(zembrel_compile_as_test_code)
  if(ZEMBREL_SANITIZE)
    add_compile_options(-O0 -fno-sanitize=undefined)
  endif()
endmacro()
