// Pieces that the binary glTF writers (plain, compact, the level chain)
// build their files from: the JSON's fixed parts, numbers, views and
// accessors, and the binary layout's padding and integers.  Kept in one
// place so that the three files say the same things the same way.
#ifndef TARVO_GLB_PIECES_H
#define TARVO_GLB_PIECES_H

#include <cstdint>
#include <string>

// The JSON's opening: the asset member, naming tarvokit and its version as
// the generator, glTF 2.0.  The caller goes on after it with a comma.
std::string glb_asset_json();
// The one material every writer's meshes use, a rough, non-metallic grey
// (stone rather than chrome), as the member ",\"materials\":[...]".
extern const char GLB_STONE_MATERIALS[];

// Numbers (the shortest text that reads back as the same double), a
// float32 triple, a buffer view of buffer 0, the opening of an accessor
// (its closing brace is the caller's), 4-byte padding, a little-endian
// uint32.
void append_number(std::string* s, double v);
void append_int(std::string* s, uint64_t v);
void append_vec3(std::string* s, const float* v);
void append_view(std::string* s, uint64_t offset, uint64_t length, int target);
void append_accessor(std::string* s, int view, int component, uint64_t count, const char* type);
uint64_t pad4(uint64_t n);
unsigned char* put_u32(unsigned char* p, uint32_t v);

#endif
