// The sorted key table behind the searches of long connection lists.
#include "list_index.h"

#include <algorithm>

int long_list_limit = 64;

void first_positions::finish() { std::sort(entries.begin(), entries.end()); }

int first_positions::find(const void* key) const {
  uintptr_t k = reinterpret_cast<uintptr_t>(key);
  auto at = std::lower_bound(entries.begin(), entries.end(), std::make_pair(k, -1));
  if (at == entries.end() || at->first != k) return -1;
  return at->second;
}
