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
int list_generation = -1;  // generation holding last_output, -1 for none
tri* last_output = nullptr;
int output_generation = 0;
bool input_owned = false;

tri make_released_neighbour() {
  tri t{};
  set_tri_key(&t, -1);
  return t;
}
tri released_record = make_released_neighbour();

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
  size_t slot = arena_nodes_before + (made - 1 - place);
  char* chunk = static_cast<char*>(node_arena.chunks[slot / NODES_PER_CHUNK]);
  return reinterpret_cast<node*>(chunk + (slot % NODES_PER_CHUNK) * NODE_BYTES);
}

int node_id_count() { return next_node_id; }

void begin_pass(tri* list) {
  number_nodes();
  passes_begun++;
  input_owned = list && list == last_output;
  output_generation = list_generation == 0 ? 1 : 0;
  size_t k = 0;
  for (tri* t = list; t; t = t->next) {
    if (k >= MAX_LIST) throw std::bad_alloc();
    set_tri_key(t, static_cast<int>(k++));
  }
  slot_count = k;
  slot_table.grow_to(k);
  slot_table.clear(k);
}

node** edge_slots(const tri* t) {
  int key = tri_key(t);
  if (key < 0 || static_cast<size_t>(key) >= slot_count) return outside_slots.child;
  return slot_table[static_cast<size_t>(key)].child;
}

tri* new_pass_tri() {
  tri* t = static_cast<tri*>(arena_take(&generations[output_generation], sizeof(tri)));
  *t = tri{};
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
  last_output = nullptr;
  next_node_id = 0;
  nodes_numbered = false;
}

void finish_refinement(tri* list) {
  release_conn_arrays();
  release_node_normals();
  if (force_sphere && passes_begun > 0) sphere_corner_normals(list);
}
