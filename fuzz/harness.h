// Support shared by the fuzzing harnesses: quiet standard output, an input
// file per process, and a run of program code that may end the program.
#ifndef TARVO_FUZZ_HARNESS_H
#define TARVO_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "utils.h"

// Status a run gives when the code returned instead of ending the program.
constexpr int RAN_TO_END = -1;

// Runs fn(); returns RAN_TO_END, or the status end_program was called with.
template <class F>
int run_program_code(F fn) {
  try {
    fn();
  } catch (const program_end& end) {
    return end.status;
  }
  return RAN_TO_END;
}

// Writes the bytes to this process's input file whose name ends in
// `name_end` (such as ".raw"; one file for each ending), and returns its
// name.
const char* write_input_file(const uint8_t* data, size_t size, const char* name_end);

// Makes standard input a pipe that holds the bytes, its writing end closed.
// Returns false (the pipe then holds nothing) when they do not fit in it.
bool set_standard_input_pipe(const uint8_t* data, size_t size);
// Makes standard input the file `name`, its offset at `offset`.
void set_standard_input_file(const char* name, long offset);

// A size for the read buffer between 1 and 64 bytes, fixed by the input, so
// that a second read of the same bytes meets the buffer's end at other
// places than the first.
size_t small_buffer_bytes(const uint8_t* data, size_t size);

// Appends the bytes of a value to a record.
template <class T>
void put(std::string* record, const T& value) {
  record->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Stops the harness (a finding) when two reads of the same bytes differ.
void require_same(const std::string& full, const std::string& small, size_t buffer_bytes,
                  const char* what);

#endif
