// TARVO_FUZZ is set only in the fuzzing harnesses' build (fuzz/), which runs
// a program's code many times in one process; the headers that change for it
// include this one.
#ifndef TARVO_FUZZ_BUILD_H
#define TARVO_FUZZ_BUILD_H

#ifndef TARVO_FUZZ
#define TARVO_FUZZ 0
#endif

#endif
