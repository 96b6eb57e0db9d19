// The extension's native tests run with an interpreter of their own, as inside the host.
#include <ruby.h>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  // Listing the tests needs no interpreter.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  }
  ruby_sysinit(&argc, &argv);
  RUBY_INIT_STACK;
  ruby_init();
  // The interpreter's options also load its built-in Ruby features (Kernel#tap and others).
  char program[] = "ruby", evaluate[] = "-e", nothing[] = "";
  char* options[] = {program, evaluate, nothing, nullptr};
  ruby_options(3, options);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  ruby_cleanup(0);
  return result;
}
