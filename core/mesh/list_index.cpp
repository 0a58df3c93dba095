// The sorted key table behind the searches of long connection lists.
#include "list_index.h"

#include <algorithm>

int long_list_limit = 64;

// Pairs sort by key, then position, so a repeated key's lowest position comes first.
void first_positions::finish() { std::sort(entries.begin(), entries.end()); }

size_t first_positions::lower(const void* key) const {
  uintptr_t k = reinterpret_cast<uintptr_t>(key);
  // Added positions start at 0, so -1 sorts before all of the key's entries.
  return size_t(std::lower_bound(entries.begin(), entries.end(), std::make_pair(k, -1)) - entries.begin());
}

int first_positions::find(const void* key) const {
  size_t i = lower(key);
  if (i == entries.size() || entries[i].first != reinterpret_cast<uintptr_t>(key)) return -1;
  return entries[i].second;
}
