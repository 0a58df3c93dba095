// The records of the passes: new nodes, the triangles of each level (two
// generations: the list a pass reads and the one it builds), and the edge
// slots of the triangles a pass works on.
#include <new>

#include "detailutil.h"

namespace {

// Keys share a triangle's index with its split mark.
constexpr size_t MAX_LIST = size_t(1) << 30;

record_arena node_arena;
int next_node_id = 0;
bool nodes_numbered = false;
// The nodes of the list when they were numbered, in list order (their ids
// are their places), and how many nodes the arena held then: every node
// made afterwards follows in the arena in the order of its id.
std::vector<node*> numbered_first;
size_t arena_nodes_before = 0;
size_t arena_nodes = 0;
constexpr size_t NODE_BYTES = (sizeof(node) + 7) & ~size_t(7);
constexpr size_t NODES_PER_CHUNK = CHUNK_BYTES / NODE_BYTES;

// The three edge slots of one triangle of the pass's input.
struct edge_slot_set {
  node* child[3];
};
paged_table<edge_slot_set> slot_table;
size_t slot_count = 0;
edge_slot_set outside_slots;  // written for a triangle outside the list; never read

record_arena corner_normal_arena;
int passes_begun = 0;

record_arena generations[2];
constexpr size_t LINKED_BYTES = (sizeof(linked_tri) + 7) & ~size_t(7);
constexpr size_t LEAN_BYTES = (sizeof(tri) + 7) & ~size_t(7);
size_t record_bytes[2] = {LINKED_BYTES, LINKED_BYTES};  // each generation's triangles
int list_generation = -1;  // generation holding last_output, -1 for none
tri* last_output = nullptr;
int output_generation = 0;
bool input_owned = false;

linked_tri make_released_neighbour() {
  linked_tri t{};
  set_tri_key(&t, -1);
  return t;
}
linked_tri released_record = make_released_neighbour();

}  // namespace

node* create_node(vec loc) {
  node* n = static_cast<node*>(arena_take(&node_arena, sizeof(node)));
  *n = node{};
  n->id = next_node_id++;
  arena_nodes++;
  n->loc = loc;
  n->next = node_head;
  node_head = n;
  return n;
}

void number_nodes() {
  if (nodes_numbered) return;
  numbered_first.clear();
  next_node_id = 0;
  for (node* n = node_head; n; n = n->next) {
    n->id = next_node_id++;
    numbered_first.push_back(n);
  }
  arena_nodes_before = arena_nodes;
  nodes_numbered = true;
}

size_t node_list_length() {
  number_nodes();
  return static_cast<size_t>(next_node_id);
}

node* node_at(size_t place) {
  size_t made = static_cast<size_t>(next_node_id) - numbered_first.size();
  if (place >= made) return numbered_first[place - made];
  return made_node(next_node_id - 1 - static_cast<int>(place));
}

node* made_node(int id) {
  size_t slot = arena_nodes_before + (static_cast<size_t>(id) - numbered_first.size());
  char* chunk = static_cast<char*>(node_arena.chunks[slot / NODES_PER_CHUNK]);
  return reinterpret_cast<node*>(chunk + (slot % NODES_PER_CHUNK) * NODE_BYTES);
}

namespace {

// Makes room for `count` more records of `bytes` each in a, after the
// `used` it holds, every chunk holding `per_chunk` of them, and leaves its
// cursor after the last one, as taking them one by one would.
void reserve_run(record_arena* a, size_t used, size_t count, size_t bytes, size_t per_chunk) {
  size_t end = used + count;
  while (a->chunks.size() * per_chunk < end) a->chunks.push_back(take_chunk());
  size_t in_last = end % per_chunk;
  if (in_last == 0) {
    // The last chunk is full: the next record opens a new one.
    a->cursor = nullptr;
    a->left = 0;
  } else {
    a->cursor = static_cast<char*>(a->chunks[end / per_chunk]) + in_last * bytes;
    a->left = CHUNK_BYTES - in_last * bytes;
  }
}

}  // namespace

int reserve_nodes(size_t count) {
  number_nodes();
  if (count == 0) return next_node_id;
  reserve_run(&node_arena, arena_nodes, count, NODE_BYTES, NODES_PER_CHUNK);
  int first = next_node_id;
  arena_nodes += count;
  next_node_id += static_cast<int>(count);
  return first;
}

void fill_made_node(int id, int first, vec loc) {
  node* n = made_node(id);
  *n = node{};
  n->id = id;
  n->loc = loc;
  n->next = id == first ? node_head : made_node(id - 1);
}

void link_made_nodes(int first) {
  if (next_node_id > first) node_head = made_node(next_node_id - 1);
}

int node_id_count() { return next_node_id; }

namespace {

size_t key_list(tri* list, std::vector<tri*>* by_key, bool links) {
  number_nodes();
  passes_begun++;
  input_owned = list && list == last_output;
  output_generation = list_generation == 0 ? 1 : 0;
  record_bytes[output_generation] = links ? LINKED_BYTES : LEAN_BYTES;
  size_t k = 0;
  for (tri* t = list; t; t = t->next) {
    if (k >= MAX_LIST) throw std::bad_alloc();
    set_tri_key(t, static_cast<int>(k++));
    if (by_key) by_key->push_back(t);
  }
  return k;
}

}  // namespace

void begin_pass(tri* list, bool links) {
  size_t k = key_list(list, nullptr, links);
  slot_count = k;
  slot_table.grow_to(k);
  slot_table.clear(k);
}

bool next_generation_empty() { return generations[list_generation == 0 ? 1 : 0].chunks.empty(); }

void begin_pass_by_key(tri* list, std::vector<tri*>& by_key, bool links) {
  by_key.clear();
  key_list(list, &by_key, links);
  slot_count = 0;
}

void reserve_pass_tris(size_t count) {
  const size_t bytes = record_bytes[output_generation];
  reserve_run(&generations[output_generation], 0, count, bytes, CHUNK_BYTES / bytes);
}

tri* pass_tri(size_t key) {
  const size_t bytes = record_bytes[output_generation];
  const size_t per_chunk = CHUNK_BYTES / bytes;
  char* chunk = static_cast<char*>(generations[output_generation].chunks[key / per_chunk]);
  return reinterpret_cast<tri*>(chunk + (key % per_chunk) * bytes);
}

node** edge_slots(const tri* t) {
  int key = tri_key(t);
  if (key < 0 || static_cast<size_t>(key) >= slot_count) return outside_slots.child;
  return slot_table[static_cast<size_t>(key)].child;
}

tri* new_pass_tri() {
  const size_t bytes = record_bytes[output_generation];
  tri* t = static_cast<tri*>(arena_take(&generations[output_generation], bytes));
  clear_record(t, bytes == LINKED_BYTES);
  set_tri_key(t, -1);
  return t;
}

void end_pass(tri* new_list) {
  slot_table.release();
  slot_count = 0;
  if (input_owned) arena_release(&generations[list_generation]);
  list_generation = output_generation;
  last_output = new_list;
}

tri* released_neighbour() { return &released_record; }

vec* new_corner_normals() { return static_cast<vec*>(arena_take(&corner_normal_arena, 3 * sizeof(vec))); }

void reset_refinement() {
  release_conn_arrays();
  release_node_normals();
  slot_table.release();
  slot_count = 0;
  arena_release(&generations[0]);
  arena_release(&generations[1]);
  arena_release(&node_arena);
  arena_nodes = 0;
  arena_nodes_before = 0;
  std::vector<node*>().swap(numbered_first);
  arena_release(&corner_normal_arena);
  passes_begun = 0;
  list_generation = -1;
  record_bytes[0] = record_bytes[1] = LINKED_BYTES;
  last_output = nullptr;
  next_node_id = 0;
  nodes_numbered = false;
}

void finish_refinement(tri* list) {
  release_conn_arrays();
  release_node_normals();
  if (force_sphere && passes_begun > 0) sphere_corner_normals(list);
}
