// Positions in a node's long connection list found without a scan: which
// entry a front-to-back scan would stop at, by a sorted table of keys.
#ifndef TARVO_LIST_INDEX_H
#define TARVO_LIST_INDEX_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A list with more entries than this is searched through a table built for
// it; shorter ones are scanned, which is faster for them.  Process-wide, so
// that a test can make every search scan (a large value) or use a table (0).
extern int long_list_limit;

inline bool is_long_list(int entries) { return entries > long_list_limit; }

// Keys added with the position of their entry; find gives the first (lowest)
// position a key was added with, the entry a scan from the front meets first.
// A key may be added at several positions.
struct first_positions {
  std::vector<std::pair<uintptr_t, int>> entries;
  void clear() { entries.clear(); }
  void add(const void* key, int position) { entries.emplace_back(reinterpret_cast<uintptr_t>(key), position); }
  void finish();                        // sorts; call once after the adds
  int find(const void* key) const;      // -1 when the key was never added
  // Calls f(position) for every position the key was added with, lowest first.
  template <class F>
  void each_position(const void* key, F f) const {
    for (size_t i = lower(key); i < entries.size() && entries[i].first == reinterpret_cast<uintptr_t>(key); i++) {
      f(entries[i].second);
    }
  }
  size_t lower(const void* key) const;  // first entry of the key, or where it would go
};

#endif
