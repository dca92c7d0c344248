# Compiler flags shared by every target.

if(SUITE_WIN32)
  # Same floating point as the native build; every module carries its own
  # C/C++ runtime and winpthread, while malloc/free come from msvcrt.dll so
  # memory can be freed in another module than the one that allocated it.
  add_compile_options(-msse2 -mfpmath=sse)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
  add_link_options(-static -static-libgcc -static-libstdc++)
  enable_language(RC)
else()
  add_compile_options(-Wall -Wextra)
endif()

if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(SUITE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "SUITE_FUZZ needs clang")
endif()

if(SUITE_FUZZ)
  # Coverage feedback for libFuzzer from every library a fuzz target links,
  # not only from the target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
