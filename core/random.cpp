// The random source: the example generator of the C standard, so that every
// platform draws the same sequence (glibc's rand() differs in range and
// sequence).
#include "core_state.h"
#include "utils.h"

namespace {
uint32_t rand_state = 1;
}

void tarvo_srand(uint32_t seed) { rand_state = seed; }

int tarvo_rand() {
  rand_state = rand_state * 1103515245u + 12345u;
  return static_cast<int>((rand_state / 65536u) % 32768u);
}

#if TARVO_FUZZ
void reset_random() { rand_state = 1; }
#endif
