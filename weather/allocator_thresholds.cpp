// The allocator's thresholds for tarvoweather.  The basin passes and the
// flows take their scratch in large arrays that come and go, much of it on
// the pool's threads.  By default the allocator raises its thresholds as
// large blocks are freed, after which freed arrays and the free room at the
// end of each thread's heap stay with the process, on top of what is taken
// next.  Fixed thresholds keep large blocks mapped on their own and given
// back when freed, and the heaps' free ends given back.
#include <cstdlib>  // names the C library (__GLIBC__)
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "erodeutil.h"

void fix_allocator_thresholds() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
}
