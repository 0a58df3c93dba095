// Start and end of every program run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "core_state.h"
#include "inout.h"
#include "utils.h"

namespace {
bool stdout_was_closed = false;

#if !TARVO_FUZZ
std::terminate_handler usual_terminate = nullptr;

// An exception that nothing catches ends the run here: running out of
// memory is reported as such, with status 1, rather than as an abort; any
// other goes to the usual handler.
[[noreturn]] void end_uncaught() {
  bool out_of_memory = false;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (...) {
    }
  }
  if (!out_of_memory) {
    if (usual_terminate) usual_terminate();
    std::abort();
  }
  std::fprintf(stderr, "Out of memory\n");
  end_program(STATUS_ERROR);
}
#endif
}  // namespace

void start_program() {
#if !TARVO_FUZZ
  std::terminate_handler before = std::set_terminate(end_uncaught);
  if (before != end_uncaught) usual_terminate = before;
#endif
  // A standard stream that was closed when the program started would be
  // handed to the next file the program opens, and mesh data would then be
  // written into the input file.  Park such a descriptor on /dev/null; output
  // meant for a closed standard output counts as a failed write.
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
      if (fd == 1) stdout_was_closed = true;
    }
  }
}

void end_program(int status) {
  bool ok = out_flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) ok = false;
  if (stdout_was_closed && out_total() > 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "Error writing to standard output\n");
    status = STATUS_ERROR;
  }
  std::fflush(stderr);
#if TARVO_FUZZ
  throw program_end{status};
#else
  std::_Exit(status);
#endif
}

#if TARVO_FUZZ
void reset_core_state() {
  node_head = nullptr;
  reset_node_indexes();
  reset_conn_pools();
  reset_arena();
  reset_output_buffer();
  reset_random();
  reset_standard_input();
  stdout_was_closed = false;
}
#endif
