/*
 * Runs a reader in a forked child whose standard error goes to a scratch file, then returns the
 * exit status and that text to the parent test.
 */
#include "reader_runs.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_files.h"

reader_run run_reader(const std::function<void(const char*)>& read, const std::string& text,
                      const std::string& extension) {
  std::string name = scratch_file(text, extension);
  std::string err_name = scratch_file("", "err");
  // Output still buffered here would be copied by fork and written twice, since the child flushes
  // too.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(err_name.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, 2);
    close(fd);
    reset_store();
    read(name.c_str());
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by signal 11 gives 139.
  reader_run r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ""};
  FILE* f = std::fopen(err_name.c_str(), "rb");
  for (int c; (c = std::fgetc(f)) != EOF;) r.messages.push_back(char(c));
  std::fclose(f);
  for (size_t p; (p = r.messages.find(name)) != std::string::npos;) r.messages.replace(p, name.size(), "F");
  unlink(name.c_str());
  unlink(err_name.c_str());
  return r;
}
