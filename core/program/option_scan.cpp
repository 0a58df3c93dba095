// The rules every program's option scan shares: the output key, the values
// an option must have and the value it may have.  The programs' own tables
// say which option takes which.
#include "program.h"

option_scan begin_options(int argc, char** argv, const help_line* help, const char** input) {
  check_input_word(argc, argv, help);
  *input = argv[1];
  return option_scan{argc, argv, help, 1};
}

const char* next_option(option_scan* scan) {
  if (scan->at + 1 >= scan->argc) return nullptr;
  return scan->argv[++scan->at];
}

void unknown_option(const option_scan& scan) { usage_exit(scan.argv[0], scan.help, STATUS_USAGE); }

char** required_values(option_scan* scan, int n) {
  if (scan->at + n >= scan->argc) missing_value_exit(scan->argv[0], scan->help, scan->argv[scan->at]);
  char** values = scan->argv + scan->at + 1;
  scan->at += n;
  return values;
}

const char* optional_value(option_scan* scan) {
  if (scan->at + 1 >= scan->argc || scan->argv[scan->at + 1][0] == '-') return nullptr;
  return scan->argv[++scan->at];
}

bool output_key_option(const char* word, char key[5]) {
  if (!option_is(word, "-o", 2)) return false;
  set_output_key(key, word + 2);
  return true;
}
