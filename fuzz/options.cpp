// Fuzzing harness of one program's option scan (the program's options.cpp
// is built in), fed with argument vectors made from the input: its bytes
// split at every NUL into words, after the program's name.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "options.h"

#ifndef PROGRAM_NAME
#error "PROGRAM_NAME must name the program"
#endif

#if RESET_FRACTAL_SETTINGS
#include "detailutil.h"
#endif

namespace {
// More words than any useful command line has.
constexpr size_t MAX_WORDS = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{PROGRAM_NAME};
  if (size > 0) {
    words.emplace_back();
    for (size_t i = 0; i < size && words.size() <= MAX_WORDS; i++) {
      if (data[i] == 0) {
        words.emplace_back();
      } else {
        words.back() += char(data[i]);
      }
    }
  }
  // Each word in an allocation of its own size, so that reading past its
  // end is caught.
  std::vector<std::unique_ptr<char[]>> storage;
  std::vector<char*> argv;
  for (const std::string& w : words) {
    storage.emplace_back(new char[w.size() + 1]);
    std::memcpy(storage.back().get(), w.c_str(), w.size() + 1);
    argv.push_back(storage.back().get());
  }
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  run_program_code([&] { (void)scan_options(argc, argv.data()); });
#if RESET_FRACTAL_SETTINGS
  restore_default_settings();
#endif
  reset_core_state();
  return 0;
}
