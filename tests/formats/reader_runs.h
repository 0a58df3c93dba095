// Runs of a reader that may end the program: in a child process, so that
// a test can see the status and every message of a run that stops.
#ifndef TARVO_READER_RUNS_H
#define TARVO_READER_RUNS_H

#include <functional>
#include <string>

struct reader_run {
  int status;            // exit status (0 when the reader returned)
  std::string messages;  // standard error, the file's name replaced by "F"
};

// Writes `text` to a scratch file ending in `extension`, and runs
// read(name) on it in a child process.
reader_run run_reader(const std::function<void(const char*)>& read, const std::string& text,
                      const std::string& extension);

#endif
