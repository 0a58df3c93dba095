// Standard input as the readers get it: whatever standard input is (a pipe,
// a regular file at some offset, nothing), every opening of STANDARD_INPUT
// reads the same bytes from where standard input stood, byte by byte and as
// a run of bytes, and text_file_size gives their number.  Standard input is
// set up once per process, so each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "inout.h"
#include "test_files.h"

namespace {

enum source { PIPE, FILE_AT_START, FILE_AT_OFFSET, CLOSED };

struct stdin_case {
  const char* what;
  source from;
  std::string bytes;
};

// In the child: 0 when every check holds, else the number of the first
// that failed.
int check_openings(const std::string& expected) {
  for (int opening = 0; opening < 3; opening++) {
    text_file f;
    if (!open_text_file(&f, STANDARD_INPUT)) return 1;
    unsigned long long size = 0;
    if (!text_file_size(&f, &size) || size != expected.size()) return 2;
    std::string got;
    if (opening == 1) {
      // As the binary readers read: a header, then the rest in one run.
      std::string head(3, '\0');
      head.resize(read_bytes(&f, &head[0], head.size()));
      std::string rest(expected.size() + 10, '\0');
      rest.resize(read_bytes(&f, &rest[0], rest.size()));
      got = head + rest;
    } else {
      for (int c; (c = read_char(&f)) != END_OF_FILE;) got += char(c);
    }
    if (got != expected || f.failed) return 3;
    close_text_file(&f);
  }
  return 0;
}

int run_case(const stdin_case& c) {
  const std::string skipped = "first line, read by someone else\n";
  std::string name;
  if (c.from == FILE_AT_START || c.from == FILE_AT_OFFSET) {
    name = scratch_file((c.from == FILE_AT_OFFSET ? skipped : "") + c.bytes, "in");
  }
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!name.empty()) unlink(name.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }
  if (c.from == PIPE) {
    int ends[2];
    if (pipe(ends) != 0) _exit(90);
    if (write(ends[1], c.bytes.data(), c.bytes.size()) != ssize_t(c.bytes.size())) _exit(91);
    close(ends[1]);
    dup2(ends[0], 0);
    close(ends[0]);
  } else if (c.from == CLOSED) {
    close(0);
    start_program();  // parks the closed descriptor on /dev/null
  } else {
    int fd = open(name.c_str(), O_RDONLY);
    dup2(fd, 0);
    close(fd);
    if (c.from == FILE_AT_OFFSET && lseek(0, off_t(skipped.size()), SEEK_SET) < 0) _exit(93);
  }
  int result = check_openings(c.from == CLOSED ? "" : c.bytes);
  // Standard input itself is left where it stood.
  if (c.from == FILE_AT_OFFSET && lseek(0, 0, SEEK_CUR) != off_t(skipped.size())) result = 4;
  _exit(result);
}

TEST(StandardInput, EveryOpeningReadsTheSameBytes) {
  std::string big;
  for (int i = 0; i < 30000; i++) big += "0 0 0 1 0 0 0 1 " + std::to_string(i) + "\n";  // several MiB
  const stdin_case cases[] = {
      {"a pipe", PIPE, "0 0 0 1 0 0 0 1 0\n"},
      {"an empty pipe", PIPE, ""},
      {"a regular file", FILE_AT_START, "t 0 0 0 1 0 0 0 1 0\n"},
      {"a regular file read from an offset", FILE_AT_OFFSET, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"a regular file larger than the read buffer", FILE_AT_OFFSET, big},
      {"binary bytes", FILE_AT_START, std::string("\0\1\2\n\377", 5)},
      {"a closed standard input", CLOSED, ""},
  };
  for (const stdin_case& c : cases) EXPECT_EQ(run_case(c), 0) << c.what;
}

TEST(StandardInput, AStreamLargerThanAPipeIsReadWhole) {
  // A writer that goes on after the pipe is full: the copy grows as it reads.
  std::string big;
  for (int i = 0; i < 200000; i++) big += "0 0 0 1 0 0 0 1 " + std::to_string(i) + "\n";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int ends[2];
    if (pipe(ends) != 0) _exit(90);
    pid_t writer = fork();
    if (writer == 0) {
      close(ends[0]);
      size_t done = 0;
      while (done < big.size()) {
        ssize_t n = write(ends[1], big.data() + done, big.size() - done);
        if (n <= 0) _exit(1);
        done += size_t(n);
      }
      _exit(0);
    }
    close(ends[1]);
    dup2(ends[0], 0);
    close(ends[0]);
    _exit(check_openings(big));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
