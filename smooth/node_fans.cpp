// The nodes' slots and triangle lists (node_fans.h).
#include "node_fans.h"

#include <algorithm>
#include <atomic>

#if !TARVO_CONN

void take_slots(node_slots* s) {
  s->nodes.clear();
  s->numbers.clear();
  for (node* v = node_head; v; v = v->next) {
    s->numbers.push_back(v->index);
    v->index = int(s->nodes.size());
    s->nodes.push_back(v);
  }
}

void give_back_slots(const node_slots& s) {
  parallel_for(s.nodes.size(), 4096, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) s.nodes[i]->index = s.numbers[i];
  });
}

namespace {

void list_made(tri* list, node_fans* f) {
  f->made.clear();
  for (tri* t = list; t; t = t->next) f->made.push_back(t);
  std::reverse(f->made.begin(), f->made.end());
}

// The uses of every node of the slots, from the triangles in f->made.
void place_uses(size_t nodes, node_fans* f) {
  const size_t tris = f->made.size();
  constexpr size_t TRI_CHUNK = 4096, NODE_CHUNK = 1024;
  // Counted, then placed in any order, then each node's uses sorted into
  // making order.
  std::vector<std::atomic<uint32_t>> fill(nodes);
  for (auto& a : fill) a.store(0, std::memory_order_relaxed);
  parallel_for(tris, TRI_CHUNK, [&](size_t b, size_t e) {
    for (size_t m = b; m < e; m++)
      for (int c = 0; c < 3; c++) fill[size_t(slot_of(f->made[m]->nodes[c]))].fetch_add(1, std::memory_order_relaxed);
  });
  f->first.assign(nodes + 1, 0);
  for (size_t i = 0; i < nodes; i++) {
    f->first[i + 1] = f->first[i] + fill[i].load(std::memory_order_relaxed);
    fill[i].store(0, std::memory_order_relaxed);
  }
  f->use.resize(f->first[nodes]);
  parallel_for(tris, TRI_CHUNK, [&](size_t b, size_t e) {
    for (size_t m = b; m < e; m++)
      for (int c = 0; c < 3; c++) {
        size_t s = size_t(slot_of(f->made[m]->nodes[c]));
        f->use[f->first[s] + fill[s].fetch_add(1, std::memory_order_relaxed)] = uint32_t(m * 4 + size_t(c));
      }
  });
  parallel_for(nodes, NODE_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) std::sort(f->use.begin() + f->first[i], f->use.begin() + f->first[i + 1]);
  });
}

}  // namespace

void find_node_fans(tri* list, size_t nodes, node_fans* f) {
  list_made(list, f);
  place_uses(nodes, f);
}

void take_slots_and_fans(tri* list, node_slots* s, node_fans* f) {
  // Both walks on this thread: what they gather is kept for the whole step,
  // and memory taken on other threads would stay with them.
  take_slots(s);
  find_node_fans(list, s->nodes.size(), f);
}

#endif
