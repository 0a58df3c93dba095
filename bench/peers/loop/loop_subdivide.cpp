// Benchmark peer: OpenMesh's Loop subdivision, OBJ in and OBJ out.
//   loop_subdivide LEVELS in.obj out.obj
#include <cstdio>
#include <cstdlib>

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
// The Loop header uses size_t without including its header: mesh headers first.
#include <OpenMesh/Tools/Subdivider/Uniform/LoopT.hh>

typedef OpenMesh::TriMesh_ArrayKernelT<> Mesh;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: loop_subdivide LEVELS in.obj out.obj\n");
    return 2;
  }
  int levels = std::atoi(argv[1]);
  Mesh mesh;
  if (!OpenMesh::IO::read_mesh(mesh, argv[2])) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  OpenMesh::Subdivider::Uniform::LoopT<Mesh> loop;
  loop.attach(mesh);
  loop(levels);
  loop.detach();
  if (!OpenMesh::IO::write_mesh(mesh, argv[3])) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  std::fprintf(stderr, "%zu faces\n", static_cast<size_t>(mesh.n_faces()));
  return 0;
}
