// Private to the library, fuzzing build only: the resets that
// reset_core_state runs, one for each file that keeps process-wide state.
#ifndef TARVO_CORE_STATE_H
#define TARVO_CORE_STATE_H

#include "program.h"

#if TARVO_FUZZ
void reset_arena();          // releases every record and array
void reset_conn_pools();     // empties the free lists
void reset_node_indexes();   // releases the indexes a stopped reader left
void reset_output_buffer();  // drops what is buffered, forgets failures
void reset_random();         // state 1, as at program start
void reset_read_raster();    // forgets the grid of the raster read
void reset_standard_input(); // forgets standard input and frees its copy
#endif

#endif
