// The plumbing every program shares: the random source, exit statuses, the
// usage block and the option words of the command line, and the start and
// end of a run.
#ifndef TARVO_PROGRAM_H
#define TARVO_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_build.h"

// ----------------------------------------------------------- random source

// The C standard's example generator: the same sequence on every platform.
constexpr int TARVO_RAND_MAX = 32767;
void tarvo_srand(uint32_t seed);
int tarvo_rand();  // 0 .. 32767

// The generator's state, for work that takes its draws from a copy of the
// sequence (each thread starting where its share of the draws begins) and
// then hands on the state after the last draw.
uint32_t tarvo_rand_state();
void tarvo_set_rand_state(uint32_t state);
// One draw from a copy of the state: the step tarvo_rand takes.
inline int rand_draw(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state / 65536u) % 32768u);
}
// The state `steps` draws after `state`.  A step is the affine map
// s -> a s + c (mod 2^32); maps compose into maps, so squaring takes
// O(log steps) operations.
uint32_t rand_skip(uint32_t state, uint64_t steps);

// ---------------------------------------------------- command line, exiting

// Exit statuses: success and help; any error; a usage error.
constexpr int STATUS_OK = 0;
constexpr int STATUS_ERROR = 1;
constexpr int STATUS_USAGE = 2;

// One line of a program's help text; `pad` lines are filled with blanks to
// 75 characters when printed.
struct help_line {
  const char* text;
  bool pad;
};

// What the usage blocks name: the input file formats every mesh program
// reads and the output keys of write_output, one list each, so that a
// reader or writer added to the core is named in every program's help.
#define TARVO_HELP_INPUTS ".obj, .raw, .msh, .tin, .stl, .ply, .glb, .gltf, .png, .pgm, .tif, .tiff, .asc, .grd, or .dem"
#define TARVO_HELP_OUTPUTS "raw, rad, pov, obj, tin, rib, stl, ply, glb, glbc, html, hpng, tif"

// Prints "usage:\n  <prog> infile [-options]\n\n" and every help line
// (the table ends at an entry whose text is null) to standard error.
void print_usage(const char* prog, const help_line* help);
// Prints the usage block and ends the program with `status`.
[[noreturn]] void usage_exit(const char* prog, const help_line* help, int status);
// An option whose values are missing at the end of the command line:
// "Option <word> needs a value", the usage block, status 2.
[[noreturn]] void missing_value_exit(const char* prog, const help_line* help, const char* word);

// The start of every command line: without an input name the usage block
// and status 2; an input name beginning with "-h" asks for help: the usage
// block and status 0.
void check_input_word(int argc, char** argv, const help_line* help);

// True when the first n characters of arg equal those of word (strncmp).
bool option_is(const char* arg, const char* word, size_t n);

// Copies at most 4 characters of `text` into key (which holds 5).
void set_output_key(char key[5], const char* text);

// The command line's words joined by single spaces, as writers copy it into
// a comment or a title: a line break or other control character (below 0x20,
// and 0x7f) in a word becomes a space, so the copy stays one line of text
// and cannot start lines of the file's own.
std::string command_line_text(int argc, char** argv);

// The scan of a command line's options, the words after the input name,
// one at a time.  Each program keeps its own table of option words and the
// order it tests them in; the rules for an option's values are these.
struct option_scan {
  int argc;
  char** argv;
  const help_line* help;  // the usage block of a usage error
  int at;                 // the word being scanned
};
// Checks the input word (check_input_word), sets *input to it and starts
// before the first option.
option_scan begin_options(int argc, char** argv, const help_line* help, const char** input);
// Moves on to the next word and returns it; null after the last one.
const char* next_option(option_scan* scan);
// A word that is no option: the usage block, status 2.
[[noreturn]] void unknown_option(const option_scan& scan);
// The n words after the option, whatever they begin with (so that a value
// may be negative); the scan moves past them.  When fewer are left:
// "Option <word> needs a value", the usage block, status 2.
char** required_values(option_scan* scan, int n);
inline const char* required_value(option_scan* scan) { return required_values(scan, 1)[0]; }
// An optional value: the next word, unless there is none or it begins with
// "-" (it is then the next option), in which case null.  The scan moves past
// the value it returns.
const char* optional_value(option_scan* scan);
// "-o<key>" sets the output key (set_output_key) to what follows "-o".
bool output_key_option(const char* word, char key[5]);

// Must be the first call of every main: makes sure a closed standard stream
// cannot be taken over by a file the program opens, and that memory running
// out anywhere (an exception no code catches, std::bad_alloc or
// std::length_error) ends the run through out_of_memory_exit.
void start_program();

// Ends the program: flushes standard output and, when anything written to it
// failed, prints "Error writing to standard output" and ends with status 1.
[[noreturn]] void end_program(int status);

// Prints "Out of memory" and ends the program with status 1 (through
// end_program, so what is buffered for standard output is written first).
// For code that cannot throw, such as an allocation callback of a C library.
[[noreturn]] void out_of_memory_exit();

#if TARVO_FUZZ
// In the fuzzing build end_program throws this instead of ending the
// process, so that a harness can go on with its next input once the stack
// has unwound.
struct program_end {
  int status;
};
// Returns the library's process-wide state to that of a fresh process: the
// node list, the arena (its memory is released), the pools of connection
// arrays, the node indexes still alive, standard output's buffer and the
// random state.
void reset_core_state();
#endif

#endif
