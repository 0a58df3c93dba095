// The PLY reader: the three formats and every scalar type, the polygon fan,
// normals, elements and properties that are skipped, and every way a file
// can be wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "inout.h"
#include "reader_runs.h"
#include "test_files.h"

namespace {

enum format { ASCII, LITTLE, BIG };
// Indexed by the value of format, so the names must stand in the order of the enumerators. They
// are the words the format line of a PLY header uses.
const char* const FORMAT_NAMES[] = {"ascii", "binary_little_endian", "binary_big_endian"};

struct type_info {
  const char* name;
  int bytes;
  bool real;
  bool is_signed;
};

// Two names stand side by side for each type, such as "short" and "int16". The first test loops
// over this table for coordinate and count types, so a new row is tested there without further
// change.
const type_info TYPES[] = {
    {"char", 1, false, true},    {"int8", 1, false, true},     {"uchar", 1, false, false}, {"uint8", 1, false, false},
    {"short", 2, false, true},   {"int16", 2, false, true},    {"ushort", 2, false, false}, {"uint16", 2, false, false},
    {"int", 4, false, true},     {"int32", 4, false, true},    {"uint", 4, false, false},  {"uint32", 4, false, false},
    {"float", 4, true, true},    {"float32", 4, true, true},   {"double", 8, true, true},  {"float64", 8, true, true},
};

// Finds the row by a linear search and returns a reference into the static table. An unknown name
// marks the running test as failed but does not stop it: the first row is returned so that the
// caller can go on.
const type_info& type_of(const std::string& name) {
  for (const type_info& t : TYPES) {
    if (name == t.name) return t;
  }
  ADD_FAILURE() << "no type " << name;
  return TYPES[0];
}

// The body of a PLY file, value by value, in one of the formats.
struct body {
  format f;
  std::string bytes;
  // Takes each value as a double, which holds every 32-bit integer exactly, and writes it as the
  // named type. The text form ends in a space, which is what separates it from the next value.
  void put(const std::string& type, double v) {
    const type_info& t = type_of(type);
    if (f == ASCII) {
      char buf[40];
      if (t.real) {
        // Seventeen significant digits bring a double back unchanged, so tests can compare
        // coordinates read from text with exact equality.
        std::snprintf(buf, sizeof buf, "%.17g ", v);
      } else {
        std::snprintf(buf, sizeof buf, "%lld ", (long long)v);
      }
      bytes += buf;
      return;
    }
    unsigned char b[8];
    if (t.real && t.bytes == 4) {
      // Narrowed to float first: the first four bytes of the double itself would not be the
      // float's bytes.
      float x = float(v);
      std::memcpy(b, &x, 4);
    } else if (t.real) {
      std::memcpy(b, &v, 8);
    } else {
      // Goes through a signed integer because converting a negative double straight to an unsigned
      // type is undefined. The result is two's complement: -5 becomes FF...FB, and a short takes
      // its low two bytes, FB FF.
      uint64_t u = uint64_t((long long)v);
      std::memcpy(b, &u, 8);  // little-endian host: the low bytes first
    }
    // Writes only the type's own bytes, back to front for big-endian. For -5 as a short, the
    // little-endian file gets FB FF and the big-endian file FF FB.
    for (int i = 0; i < t.bytes; i++) bytes.push_back(char(b[f == BIG ? t.bytes - 1 - i : i]));
  }
  // Only the text format has lines; binary records follow each other with no separator, so nothing
  // is added there.
  void end_record() {
    if (f == ASCII) bytes += "\n";
  }
};

std::string header(format f, const std::string& elements) {
  return std::string("ply\nformat ") + FORMAT_NAMES[f] + " 1.0\ncomment made by a test\n" + elements + "end_header\n";
}

// A square of four vertices (one quad, two triangles) and one more
// triangle, with the given types.
std::string square(format f, const std::string& coordinate, const std::string& count, const std::string& index) {
  std::string h = header(f, "element vertex 5\nproperty " + coordinate + " x\nproperty " + coordinate +
                                " y\nproperty " + coordinate + " z\nelement face 2\nproperty list " + count + " " +
                                index + " vertex_indices\n");
  body b{f, ""};
  const double v[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 3}};
  for (const auto& p : v) {
    for (double c : p) b.put(coordinate, c);
    b.end_record();
  }
  b.put(count, 4);
  // The quad fans out from its first corner into (0 1 2) and (0 2 3). It comes before the other
  // face, so nodes 0 to 3 are made in vertex order.
  for (int i : {0, 1, 2, 3}) b.put(index, i);
  b.end_record();
  b.put(count, 3);
  // The apex comes first, so vertex 4 becomes node 4, the last one made. The values here stay
  // small enough for any of the integer types.
  for (int i : {4, 1, 0}) b.put(index, i);
  b.end_record();
  return h + b.bytes;
}

// The triangles of a list by their corners' node numbers, file order.
std::string corners(tri* list) {
  std::vector<tri*> v = as_vector(list);
  std::string s;
  // The list runs from the newest triangle to the oldest, so it is walked from the back. Testing
  // before the decrement lets the unsigned index end at zero and gives an empty string for an
  // empty list.
  for (size_t i = v.size(); i-- > 0;) {
    s += std::to_string(v[i]->index) + ":";
    for (int k = 0; k < 3; k++) s += " " + std::to_string(v[i]->nodes[k]->index);
    s += ";";
  }
  return s;
}

// Empties the store before reading, so that count_nodes(), node_head and the indices afterwards
// describe this file alone. What the reader writes to stderr is captured and dropped to keep the
// test output short.
tri* read_quietly(const std::string& text) {
  std::string name = scratch_file(text, "ply");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_ply(name.c_str());
  testing::internal::GetCapturedStderr();
  return list;
}

// Gives the exit status and the messages, while the lambda drops the triangle list. A test that
// needs both the messages and the triangles therefore reads the same text again with read_quietly.
reader_run run(const std::string& text) {
  return run_reader([](const char* n) { read_ply(n); }, text, "ply");
}

}  // namespace

TEST(PlyReader, EveryFormatAndType) {
  // Goes through 3 formats, 16 coordinate types, 12 count types and 4 index types, 2304 files in
  // all. The streamed text names the combination that failed.
  for (format f : {ASCII, LITTLE, BIG}) {
    for (const type_info& c : TYPES) {
      for (const type_info& count : TYPES) {
        // A real type is not allowed as a list count; BadFiles checks that the header is refused.
        if (count.real) continue;
        // These cover one, two and four bytes, with signed and unsigned types among them.
        for (const char* index : {"uchar", "int", "uint16", "int8"}) {
          std::string what = std::string(FORMAT_NAMES[f]) + " " + c.name + " " + count.name + " " + index;
          tri* list = read_quietly(square(f, c.name, count.name, index));
          // An ASSERT, because the lines below follow pointers from the list and need it to be
          // there.
          ASSERT_EQ(corners(list), "0: 0 1 2;1: 0 2 3;2: 4 1 0;") << what;
          EXPECT_EQ(count_nodes(), 5) << what;
          EXPECT_EQ(node_head->index, 4);  // newest first
          EXPECT_EQ(node_head->loc.z, 3) << what;
          // The head of the list is the last triangle, (4 1 0), so its corner 1 is vertex 1 at (2,
          // 0, 0).
          EXPECT_EQ(list->nodes[1]->loc.x, 2) << what;
          EXPECT_EQ(list->has_normals, 0);
        }
      }
    }
  }
}

TEST(PlyReader, FacesFanOutAndShortFacesGiveNoTriangle) {
  for (format f : {ASCII, LITTLE, BIG}) {
    std::string h = header(f, "element vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
                              "element face 4\nproperty list uchar int vertex_index\n");
    body b{f, ""};
    for (int i = 0; i < 6; i++) {
      // The points lie on a parabola, so no two share a position and none are joined into one
      // node.
      for (double c : {double(i), double(i * i), 0.5}) b.put("float", c);
      b.end_record();
    }
    // Five corners give three triangles; none, two or one give nothing, but their bytes must still
    // be consumed for the next face to be read properly. Vertex 0 is named only by the two-corner
    // face, so the node count below also shows that a short face makes no nodes.
    const std::vector<std::vector<int>> faces = {{5, 4, 3, 2, 1}, {}, {0, 1}, {2}};
    for (const auto& face : faces) {
      b.put("uchar", double(face.size()));
      for (int i : face) b.put("int", i);
      b.end_record();
    }
    // Nodes are numbered as the corners first reach them.
    EXPECT_EQ(corners(read_quietly(h + b.bytes)), "0: 0 1 2;1: 0 2 3;2: 0 3 4;") << FORMAT_NAMES[f];
    EXPECT_EQ(count_nodes(), 5);  // the unused vertex is no node
  }
}

TEST(PlyReader, NormalsAndSkippedElementsAndProperties) {
  for (format f : {ASCII, LITTLE, BIG}) {
    // The coordinates come in the order z, y, x with other properties between them, so they must
    // be found by name and not by place. The tail element announces a million records that the
    // body does not contain: what follows the faces must not be missed.
    std::string h = header(f,
                           "element material 2\nproperty uchar red\nproperty list ushort double weights\n"
                           "element vertex 3\nproperty uchar red\nproperty double z\nproperty float nx\n"
                           "property list int short extra\nproperty float y\nproperty float ny\nproperty int x\n"
                           "property float nz\nelement edge 1\nproperty int a\nproperty int b\n"
                           "element face 1\nproperty int flags\nproperty list uchar float texcoord\n"
                           "property list uint8 uint32 vertex_indices\nproperty list uchar uint vertex_index\n"
                           "element tail 1000000\n");
    body b{f, ""};
    // Elements ahead of the vertices have to be passed over record by record, using the count
    // inside the list: here two doubles after a ushort 2.
    for (int i = 0; i < 2; i++) {
      b.put("uchar", 7);
      b.put("ushort", 2);
      b.put("double", 0.25);
      b.put("double", -0.25);
      b.end_record();
    }
    for (int i = 0; i < 3; i++) {
      b.put("uchar", 200);
      b.put("double", 0.1 * i);
      b.put("float", 1);
      b.put("int", i);
      // The list has 0, 1 and 2 entries in the three vertices, so the binary records are 33, 35
      // and 37 bytes long. A reader that stepped by one fixed size would lose its place after the
      // first.
      for (int k = 0; k < i; k++) b.put("short", -5);
      b.put("float", 0.5);
      b.put("float", 2);
      b.put("int", -i);
      b.put("float", 3);
      b.end_record();
    }
    b.put("int", 1);
    b.put("int", 2);
    b.end_record();
    b.put("int", 99);
    // A list of another name stands before the vertex indices, so its two floats must be skipped
    // to reach them.
    b.put("uchar", 2);
    b.put("float", 0.5);
    b.put("float", 0.5);
    b.put("uint8", 3);
    for (int i : {2, 1, 0}) b.put("uint32", i);
    b.put("uchar", 1);  // a second list by the name: skipped
    // Index 7 is beyond the three vertices, so using this list would end in an out-of-range error
    // instead of the expected triangle.
    b.put("uint", 7);
    b.end_record();
    tri* list = read_quietly(h + b.bytes);
    ASSERT_EQ(corners(list), "0: 0 1 2;") << FORMAT_NAMES[f];
    // The face is (2 1 0), so corner 0 is vertex 2, written with x = -2, y = 0.5 and z = 0.1 * 2.
    // The product is repeated here rather than written as 0.2 so that both sides are the same
    // double.
    EXPECT_EQ(list->nodes[0]->loc.x, -2);
    EXPECT_EQ(list->nodes[0]->loc.y, 0.5);
    EXPECT_EQ(list->nodes[0]->loc.z, 0.1 * 2);
    ASSERT_EQ(list->has_normals, 1);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(list->normal[k].x, 1);
      EXPECT_EQ(list->normal[k].y, 2);
      EXPECT_EQ(list->normal[k].z, 3);
    }
  }
}

TEST(PlyReader, HeaderLinesOfOtherWordsArePassedOver) {
  // Some writers put text in the header without "comment".
  std::string text = "ply\nformat ascii 1.0\nCreated by a program, source file: \n\nobj_info x\n"
                     "element vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
                     "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  // The free text, the blank line and the obj_info line must leave the elements declared after
  // them untouched.
  EXPECT_EQ(corners(read_quietly(text)), "0: 0 1 2;");
}

TEST(PlyReader, AsciiIntegersAreReadAsAtoiReadsThem) {
  // Coordinates: the leading integer, saturated at +-2^63, then its low 32
  // bits.  Counts and indices: the leading integer (beyond the int range it
  // is out of range: see BadFiles).
  std::string text = "ply\nformat ascii 1.0\nelement vertex 3\nproperty int x\nproperty float y\nproperty float z\n"
                     "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                     "7.9 0 0\n-3e5 1 0\n99999999999999999999 0 1\n3.5 00000000000002 1x 0\n";
  // The face line reads as count 3 and indices 2, 1, 0: "3.5" stops at the point, leading zeros do
  // not matter, and "1x" stops at the letter. Corner 2 is therefore vertex 0, and corner 0 is
  // vertex 2.
  tri* list = read_quietly(text);
  ASSERT_EQ(corners(list), "0: 0 1 2;");
  EXPECT_EQ(list->nodes[2]->loc.x, 7);
  EXPECT_EQ(list->nodes[1]->loc.x, -3);
  // The value saturates at 2^63 - 1, whose low 32 bits are all ones, which is -1 as an int.
  EXPECT_EQ(list->nodes[0]->loc.x, -1);
}

TEST(PlyReader, VerticesAtOnePositionAreOneNode) {
  // A seam: vertices 3 and 4 repeat vertices 1 and 2 (within the
  // tolerance), with normals of their own; vertex 5 is not finite, and
  // vertex 7, unused, is not finite either.
  for (format f : {ASCII, LITTLE, BIG}) {
    std::string h = header(f, "element vertex 8\nproperty double x\nproperty double y\nproperty double z\n"
                              "property float nx\nproperty float ny\nproperty float nz\n"
                              "element face 2\nproperty list uchar int vertex_indices\n");
    body b{f, ""};
    // The fourth number is the x of the normal, different for each vertex, so a corner's normal
    // tells which vertex it came from even where two vertices share a node.
    const double v[8][4] = {{0, 0, 0, 1},         {1, 0, 0, 2},         {0, 1, 0, 3}, {1.000004, 0, 0, 4},
                            {0, 1, -0.000009, 5}, {NAN, 0, 0, 6},       {1, 1, 0, 7}, {0, INFINITY, 0, 8}};
    for (const auto& p : v) {
      for (int k = 0; k < 3; k++) b.put("double", p[k]);
      for (int k = 0; k < 3; k++) b.put("float", k == 0 ? p[3] : 0);
      b.end_record();
    }
    for (const auto& face : {std::vector<int>{0, 1, 2}, std::vector<int>{3, 6, 4, 5}}) {
      b.put("uchar", double(face.size()));
      for (int i : face) b.put("int", i);
      b.end_record();
    }
    reader_run r = run(h + b.bytes);
    // The triangle count covers only those kept. Vertex 7 belongs to no face, so its infinite
    // coordinate adds nothing to the number left out.
    EXPECT_EQ(r.messages, "Opening file F...2 tris\nLeft out 1 triangles whose corners are not finite\n");
    std::vector<tri*> tris = as_vector(read_quietly(h + b.bytes));
    ASSERT_EQ(tris.size(), 2u) << FORMAT_NAMES[f];  // (3 6 4); (3 4 5) is left out
    // Vertices 3 and 4 fall on nodes 1 and 2, and vertex 6 is the fourth and last new node, number
    // 3. So (3 6 4) reads as 1 3 2.
    EXPECT_EQ(corners(tris[0]), "0: 0 1 2;1: 1 3 2;") << FORMAT_NAMES[f];
    EXPECT_EQ(count_nodes(), 4);
    EXPECT_EQ(tris[0]->nodes[0]->loc.x, 1);  // the node stands where its first corner was
    const double normal_x[3] = {4, 7, 5};      // each corner's own vertex's
    for (int k = 0; k < 3; k++) EXPECT_EQ(tris[0]->normal[k].x, normal_x[k]) << k;
  }
}

TEST(PlyReader, MessagesAndProgressDots) {
  std::string text = header(ASCII, "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                   "element face 5001\nproperty list uchar int vertex_indices\n") +
                     "0 0 0\n1 0 0\n0 1 0\n";
  // The same face is repeated 5001 times; repeated triangles are all kept and counted. The
  // expected message has one dot more than that of a file with a few faces.
  for (int i = 0; i < 5001; i++) text += "3 0 1 2\n";
  reader_run r = run(text);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.messages, "Opening file F....5001 tris\n");
}

// A FIFO has no size to ask for and cannot be rewound, so the reader must manage by reading it
// once from start to end. The check of the element counts against the file size must not refuse
// it.
TEST(PlyReader, InputThatIsNotARegularFile) {
  std::string text = square(LITTLE, "double", "uchar", "int");
  std::string fifo = scratch_file("", "ply");
  // Only the unused path is wanted: mkfifo fails if something already exists there.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened too, so writer and reader need separate
  // threads.
  std::thread writer([&] {
    int fd = open(fifo.c_str(), O_WRONLY);
    // The text is a few hundred bytes, less than a pipe holds, so one write takes it all.
    ssize_t n = write(fd, text.data(), text.size());
    (void)n;
    // Closing the only writing end is what gives the reader its end of file.
    close(fd);
  });
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_ply(fifo.c_str());
  testing::internal::GetCapturedStderr();
  writer.join();
  unlink(fifo.c_str());
  EXPECT_EQ(corners(list), "0: 0 1 2;1: 0 2 3;2: 4 1 0;");
}

TEST(PlyReader, BadFiles) {
  const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
  const std::string list = "property list uchar int vertex_indices\n";
  const std::string vertices = "element vertex 3\n" + xyz;
  const std::string one_face = "element face 1\n" + list;
  const std::string body = "0 0 0\n1 0 0\n0 1 0\n";
  auto ascii = [&](const std::string& elements, const std::string& rest) { return header(ASCII, elements) + rest; };
  // Two billion vertices of 12 bytes are declared and 100 bytes follow. The message expected for
  // this differs from that of a body that merely stops early, so the counts must be compared with
  // the size first.
  std::string binary_short = header(LITTLE, "element vertex 2000000000\n" + xyz + one_face) + std::string(100, '\0');
  // The 36 zero bytes are three vertices of three floats. The face then has count 3 and indices 0,
  // 0 and 4294967295, which would be -1 if taken as an int.
  std::string big_index = header(LITTLE, vertices + "element face 1\nproperty list uchar uint vertex_indices\n") +
                          std::string(36, '\0') + "\x03" +
                          std::string(4, '\0') + std::string(4, '\0') + std::string(4, '\xff');
  // The count is 80000003 in hex, 2147483651 as a uint. It must be reported as out of range, not
  // as negative, though its bits are those of a negative int. The length 4 is given because the
  // literal contains zero bytes.
  std::string big_count = header(LITTLE, vertices + "element face 1\nproperty list uint int vertex_indices\n") +
                          std::string(36, '\0') + std::string("\x03\0\0\x80", 4) + std::string(12, '\0');
  // The byte FF is -1 as a char, a true negative count.
  std::string negative_count = header(LITTLE, vertices + "element face 1\nproperty list char int vertex_indices\n") +
                               std::string(36, '\0') + "\xff" + std::string(12, '\0');
  const std::string e = "Opening file F...ERROR (read_ply): ";
  const std::string q = "\nQuitting.";
  const std::string formats = "unknown format (ascii, binary_little_endian or binary_big_endian 1.0 are read)";
  // One faulty file: what labels a failure, text is the whole file, and message is the part
  // expected between the common opening and "Quitting."
  struct bad {
    const char* what;
    std::string text;
    std::string message;
  };
  const bad cases[] = {
      {"empty", "", "the file does not begin with the line \"ply\""},
      {"other magic", "plyx\nformat ascii 1.0\n", "the file does not begin with the line \"ply\""},
      {"header cut", "ply\nformat ascii 1.0\nelement vertex 3\n", "the file ends inside the header"},
      {"unknown format", "ply\nformat binary_middle_endian 1.0\n", "header line 2: " + formats},
      {"other version", "ply\nformat ascii 2.0\n", "header line 2: " + formats},
      {"no format", "ply\n" + vertices + one_face + "end_header\n", "the header has no format line"},
      {"unknown type", ascii("element vertex 3\nproperty int128 x\n", ""), "header line 5: unknown property type"},
      {"unknown list type", ascii(vertices + "element face 1\nproperty list uchar long vertex_indices\n", ""),
       "header line 9: unknown property type"},
      {"real list count", ascii(vertices + "element face 1\nproperty list float int vertex_indices\n", ""),
       "header line 9: a list count type that is not an integer type"},
      {"real vertex index", ascii(vertices + "element face 1\nproperty list uchar double vertex_indices\n", ""),
       "header line 9: a vertex index type that is not an integer type"},
      {"property first", ascii("property float x\n", ""), "header line 4: a property before any element"},
      {"property without a name", ascii("element vertex 3\nproperty float\n", ""),
       "header line 5: a property needs a type and a name (or \"list\", two types and a name)"},
      {"negative count", ascii("element vertex -3\n", ""), "header line 4: an element needs a name and a count"},
      {"count not a count", ascii("element vertex 1e3\n", ""), "header line 4: an element needs a name and a count"},
      {"count too large", ascii("element vertex 2147483648\n", ""),
       "header line 4: an element count is out of range (at most 2147483647)"},
      {"count far too large", ascii("element vertex 99999999999999999999\n", ""),
       "header line 4: an element count is out of range (at most 2147483647)"},
      {"two vertex elements", ascii(vertices + vertices, ""), "header line 8: a second vertex element"},
      {"no vertex element", ascii(one_face, "3 0 1 2\n"), "the header declares no vertex element"},
      {"no face element", ascii(vertices, body), "the header declares no face element"},
      {"faces first", ascii(one_face + vertices, ""), "the face element comes before the vertex element"},
      {"no z", ascii("element vertex 3\nproperty float x\nproperty float y\nproperty float w\n" + one_face, ""),
       "the vertex element has no x, y or z"},
      {"no list", ascii(vertices + "element face 1\nproperty list uchar int corners\n", body + "3 0 1 2\n"),
       "the face element has no vertex_indices list"},
      {"counts the file cannot hold", binary_short, "the file is too short for the element counts of its header"},
      {"ASCII body cut", ascii(vertices + one_face, "0 0 0\n1 0 0\n3 0 1 2\n"),
       "the file ends before the elements its header counts"},
      {"binary body cut", header(BIG, vertices + one_face) + std::string(36, '\0') + "\x03" + std::string(11, '\0'),
       "the file ends before the elements its header counts"},
      {"index too large", ascii(vertices + one_face, body + "3 0 1 3\n"), "node index in file is out of range"},
      {"index negative", ascii(vertices + one_face, body + "3 0 -1 2\n"), "node index in file is out of range"},
      {"index beyond the int range", big_index, "node index in file is out of range"},
      {"negative corner count", negative_count, "a list with a negative count"},
      {"corner count beyond the int range", big_count, "a list whose count is out of range"},
      {"ASCII corner count beyond the int range", ascii(vertices + one_face, body + "4294967299 0 1 2\n"),
       "a list whose count is out of range"},
      {"ASCII skipped count beyond the int range",
       ascii(vertices + "element face 1\nproperty list int int other\n" + list, body + "-4294967295 3 0 1 2\n"),
       "a list whose count is out of range"},
      {"ASCII index beyond the int range", ascii(vertices + one_face, body + "3 0 1 4294967298\n"),
       "node index in file is out of range"},
      {"ASCII index below the int range", ascii(vertices + one_face, body + "3 0 1 -4294967295\n"),
       "node index in file is out of range"},
  };
  // Comparing the whole message also shows that the reader stopped at the first fault and printed
  // nothing after it.
  for (const bad& b : cases) {
    reader_run r = run(b.text);
    EXPECT_EQ(r.status, 1) << b.what;
    EXPECT_EQ(r.messages, e + b.message + q) << b.what;
  }
}

#if TARVO_CONN
TEST(PlyReader, EveryCornerIsAttachedToItsNode) {
  tri* list = read_quietly(square(LITTLE, "float", "uchar", "int"));
  std::vector<tri*> tris = as_vector(list);  // (4 1 0), (0 2 3), (0 1 2)
  // Vertex 0 is a corner of all three triangles: corner 0 of the two from the quad and corner 2 of
  // (4 1 0).
  node* first = tris[2]->nodes[0];
  ASSERT_EQ(first->num_conn_tris, 3);
  // Attachments are kept in file order, the reverse of the list, so entry 0 is the oldest triangle
  // and entry 2 the newest.
  EXPECT_EQ(first->conn_tri[0], tris[2]);
  EXPECT_EQ(first->conn_corner[0], 0);
  EXPECT_EQ(first->conn_tri[2], tris[0]);
  EXPECT_EQ(first->conn_corner[2], 2);
}
#endif
