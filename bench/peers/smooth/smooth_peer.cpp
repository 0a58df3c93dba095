// Benchmark peer built on OpenMesh: reads an OBJ mesh, smooths it with the
// Jacobi Laplacian (N iterations) or computes its vertex normals, and writes
// OBJ to standard output, like tarvorelax -s N -oobj and -n -oobj.
//   smooth_peer laplace N MESH.obj > out.obj
//   smooth_peer normals MESH.obj > out.obj
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Smoother/JacobiLaplaceSmootherT.hh>

using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;

int main(int argc, char** argv) {
  bool laplace = argc == 4 && std::strcmp(argv[1], "laplace") == 0;
  bool normals = argc == 3 && std::strcmp(argv[1], "normals") == 0;
  if (!laplace && !normals) {
    std::fprintf(stderr, "usage: smooth_peer laplace N MESH.obj | smooth_peer normals MESH.obj\n");
    return 2;
  }
  const char* name = argv[argc - 1];
  Mesh mesh;
  if (!OpenMesh::IO::read_mesh(mesh, name)) {
    std::fprintf(stderr, "cannot read %s\n", name);
    return 1;
  }
  OpenMesh::IO::Options opt;
  if (laplace) {
    OpenMesh::Smoother::JacobiLaplaceSmootherT<Mesh> smoother(mesh);
    smoother.initialize(smoother.Tangential_and_Normal, smoother.C0);
    smoother.smooth(static_cast<unsigned>(std::atoi(argv[2])));
  } else {
    mesh.request_face_normals();
    mesh.request_vertex_normals();
    mesh.update_normals();
    opt += OpenMesh::IO::Options::VertexNormal;
  }
  std::ios::sync_with_stdio(false);
  if (!OpenMesh::IO::write_mesh(mesh, std::cout, ".obj", opt)) {
    std::fprintf(stderr, "cannot write the mesh\n");
    return 1;
  }
  std::fprintf(stderr, "%zu vertices, %zu faces\n", mesh.n_vertices(), mesh.n_faces());
  return 0;
}
