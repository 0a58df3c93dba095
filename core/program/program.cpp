// Start and end of every program run, and the end of a run that ran out of
// memory.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

#include "core_state.h"
#include "mesh.h"
#include "program.h"
#include "text.h"

namespace {

bool stdout_was_closed = false;
std::terminate_handler runtime_terminate = nullptr;

// An exception that no code catches ends up here, wherever it was thrown.
// Memory that could not be had (std::bad_alloc from an allocation,
// std::length_error from a container asked to grow past what it can hold)
// ends the run with the message and status 1; anything else is a fault,
// which the runtime's own handler reports before it aborts.
[[noreturn]] void on_terminate() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      out_of_memory_exit();
    } catch (const std::length_error&) {
      out_of_memory_exit();
    } catch (...) {
    }
  }
  if (runtime_terminate) runtime_terminate();
  std::abort();
}

}  // namespace

void start_program() {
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
  std::terminate_handler previous = std::set_terminate(on_terminate);
  if (previous != on_terminate) runtime_terminate = previous;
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

void out_of_memory_exit() {
  std::fputs("Out of memory\n", stderr);
  end_program(STATUS_ERROR);
}

#if TARVO_FUZZ
void reset_core_state() {
  node_head = nullptr;
  reset_node_indexes();
  reset_conn_pools();
  reset_arena();
  reset_output_buffer();
  reset_random();
  reset_read_raster();
  reset_standard_input();
  stdout_was_closed = false;
}
#endif
