// The mesh store, the thread pool and the programs' plumbing in one include:
// the doors of core/mesh/, core/threads/ and core/program/.
#ifndef TARVO_UTILS_H
#define TARVO_UTILS_H

#include "mesh.h"
#include "program.h"
#include "threads.h"

#endif
