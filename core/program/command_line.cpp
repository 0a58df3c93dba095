// The command-line plumbing of the programs: the usage block, option words
// compared on their leading characters, the output key, and the command line
// as the writers copy it into their files.
#include <cstdio>
#include <cstring>
#include <string>

#include "program.h"

void print_usage(const char* prog, const help_line* help) {
  std::fprintf(stderr, "usage:\n  %s infile [-options]\n\n", prog);
  for (const help_line* h = help; h->text; h++) {
    if (h->pad) {
      std::fprintf(stderr, "%-75s\n", h->text);
    } else {
      std::fprintf(stderr, "%s\n", h->text);
    }
  }
  std::fflush(stderr);
}

void usage_exit(const char* prog, const help_line* help, int status) {
  print_usage(prog, help);
  end_program(status);
}

void missing_value_exit(const char* prog, const help_line* help, const char* word) {
  std::fprintf(stderr, "Option %s needs a value\n", word);
  usage_exit(prog, help, STATUS_USAGE);
}

void check_input_word(int argc, char** argv, const help_line* help) {
  if (argc < 2) usage_exit(argv[0], help, STATUS_USAGE);
  if (option_is(argv[1], "-h", 2)) usage_exit(argv[0], help, STATUS_OK);
}

bool option_is(const char* arg, const char* word, size_t n) { return std::strncmp(arg, word, n) == 0; }

void set_output_key(char key[5], const char* text) {
  std::strncpy(key, text, 4);
  key[4] = '\0';
}

std::string command_line_text(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; i++) {
    if (i > 0) line += ' ';
    for (const char* c = argv[i]; *c; c++) {
      const unsigned char b = static_cast<unsigned char>(*c);
      line += b < 0x20 || b == 0x7f ? ' ' : *c;
    }
  }
  return line;
}
