// Support shared by the fuzzing harnesses.
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

std::string input_dir;
std::map<std::string, std::string> input_names;  // by the ending of the name

void remove_input_dir() {
  for (const auto& name : input_names) unlink(name.second.c_str());
  rmdir(input_dir.c_str());
}

// The directory of this process's input file: in /dev/shm when it can be
// written (no disk traffic), else in TMPDIR or /tmp.
const std::string& get_input_dir() {
  if (!input_dir.empty()) return input_dir;
  const char* tmp = std::getenv("TMPDIR");
  std::string bases[] = {"/dev/shm", tmp && *tmp ? tmp : "/tmp", "/tmp"};
  for (const std::string& base : bases) {
    std::string pattern = base + "/tarvo-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0])) {
      input_dir = pattern;
      std::atexit(remove_input_dir);
      return input_dir;
    }
  }
  std::perror("mkdtemp");
  std::abort();
}

}  // namespace

// Standard output goes to /dev/null for the whole run: the programs' data
// is of no interest here, only what happens while it is made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, 1) < 0) {
    std::perror("/dev/null");
    std::abort();
  }
  close(null_fd);
  return 0;
}

const char* write_input_file(const uint8_t* data, size_t size, const char* name_end) {
  std::string& input_name = input_names[name_end];
  if (input_name.empty()) input_name = get_input_dir() + "/input" + name_end;
  FILE* f = std::fopen(input_name.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
    std::perror(input_name.c_str());
    std::abort();
  }
  return input_name.c_str();
}

bool set_standard_input_pipe(const uint8_t* data, size_t size) {
  int ends[2];
  if (pipe(ends) != 0) {
    std::perror("pipe");
    std::abort();
  }
  // The whole input must fit in the pipe, as nothing reads it yet.
  long room = fcntl(ends[1], F_GETPIPE_SZ);
  if (room >= 0 && size_t(room) < size) room = fcntl(ends[1], F_SETPIPE_SZ, int(size < (1 << 20) ? size : 1 << 20));
  bool fits = room >= 0 && size_t(room) >= size;
  if (fits) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(ends[1], data + done, size - done);
      if (n <= 0) {
        std::perror("write to pipe");
        std::abort();
      }
      done += size_t(n);
    }
  }
  close(ends[1]);
  if (dup2(ends[0], 0) < 0) {
    std::perror("dup2");
    std::abort();
  }
  close(ends[0]);
  return fits;
}

void set_standard_input_file(const char* name, long offset) {
  int fd = open(name, O_RDONLY);
  if (fd < 0 || dup2(fd, 0) < 0 || lseek(0, offset, SEEK_SET) != offset) {
    std::perror(name);
    std::abort();
  }
  close(fd);
}

size_t small_buffer_bytes(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 16777619u;
  return 1 + h % 64;
}

void require_same(const std::string& full, const std::string& small, size_t buffer_bytes,
                  const char* what) {
  if (full == small) return;
  size_t at = 0;
  while (at < full.size() && at < small.size() && full[at] == small[at]) at++;
  std::fprintf(stderr,
               "%s: a read buffer of %zu bytes gives another result than one of 1 MiB "
               "(records of %zu and %zu bytes, first difference at byte %zu)\n",
               what, buffer_bytes, full.size(), small.size(), at);
  std::abort();
}
