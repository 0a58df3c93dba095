// The random source: the example generator of the C standard, so that every
// platform draws the same sequence (glibc's rand() differs in range and
// sequence).
#include "core_state.h"
#include "program.h"

namespace {
uint32_t rand_state = 1;
}

void tarvo_srand(uint32_t seed) { rand_state = seed; }

int tarvo_rand() { return rand_draw(rand_state); }

uint32_t tarvo_rand_state() { return rand_state; }

void tarvo_set_rand_state(uint32_t state) { rand_state = state; }

uint32_t rand_skip(uint32_t state, uint64_t steps) {
  // (mul, add) is the map of the steps gathered so far; (a, c) the map of
  // 2^k steps, squared at every bit.
  uint32_t mul = 1, add = 0;
  uint32_t a = 1103515245u, c = 12345u;
  for (; steps; steps >>= 1) {
    if (steps & 1) {
      mul = mul * a;
      add = add * a + c;
    }
    c = c * a + c;
    a = a * a;
  }
  return mul * state + add;
}

#if TARVO_FUZZ
void reset_random() { rand_state = 1; }
#endif
