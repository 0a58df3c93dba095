/*
 * Gives tests uniquely named input files, a way to drop the global node list, and plain walks
 * along the mesh lists.
 */
#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::string scratch_file(const std::string& text, const std::string& extension) {
  static int counter = 0;
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir ? dir : "/tmp") + "/tarvo-test-" + std::to_string(getpid()) + "-" +
                     std::to_string(counter++) + "." + extension;
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return name;
}

// Frees nothing, so triangles read earlier still reach their nodes after a reset.
void reset_store() { node_head = nullptr; }

std::vector<tri*> as_vector(tri* list) {
  std::vector<tri*> v;
  for (tri* t = list; t; t = t->next) v.push_back(t);
  return v;
}

int count_nodes() {
  int n = 0;
  for (node* p = node_head; p; p = p->next) n++;
  return n;
}
