// Scratch files and a fresh mesh store for the reader tests.
#ifndef TARVO_TEST_FILES_H
#define TARVO_TEST_FILES_H

#include <string>
#include <vector>

#include "utils.h"

// Writes `text` to a new scratch file whose name ends in `extension`
// ("raw", "tin", ...) and returns its name.
std::string scratch_file(const std::string& text, const std::string& extension);

// Forgets every node (the store is process-wide).
void reset_store();

// The triangles of a list, in list order.
std::vector<tri*> as_vector(tri* list);

// The number of nodes in the global list.
int count_nodes();

#endif
