#!/usr/bin/python3
"""glTF files from other tools, read by every mesh program:
    outside_readers.py blender BIN_DIR     Blender makes a subdivided Suzanne
        (.glb, .gltf with a .bin beside it, .gltf with embedded buffers) and a
        scene of several objects moved, turned, scaled, one mirrored and one a
        child of another: every program reads Blender's triangle counts, and
        the scene has Blender's bounding box (+z up in both) and its signed
        volume (the mirrored object keeps its orientation)
    outside_readers.py gltfpack BIN_DIR    gltfpack's quantized and compressed
        (-c, -cc) forms of those files read with the same counts, every
        corner within the quantization step of the mesh Blender wrote
    outside_readers.py testmodels BIN_DIR  assimp-testmodels' glTF 2 files read
        with the triangles and bounding box of assimp's reading (its OBJ
        export, which places a mesh once for each node that uses it, as we
        do, where `assimp info` counts each mesh once; points and lines are
        no faces there either); the files that we refuse and assimp reads
        are listed below with the reason
Each mode exits 77 when its program or package is missing."""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
PROGRAMS = ("tarvorecode", "tarvofractal", "tarvorelax", "tarvoweather", "tarvoglyph", "tarvoimage", "tarvoreduce")

BLENDER_SCRIPT = r'''
import numpy
numpy.bool = bool  # Blender 3.4's glTF code and Debian's numpy
import bpy, bmesh, json, math, os, sys
out = sys.argv[sys.argv.index("--") + 1]
result = {}

def measure():
    """Triangles, world bounding box and signed volume of the mesh objects."""
    dg = bpy.context.evaluated_depsgraph_get()
    tris, lo, hi, volume = 0, [math.inf] * 3, [-math.inf] * 3, 0.0
    for o in bpy.context.scene.objects:
        if o.type != "MESH":
            continue
        e = o.evaluated_get(dg)
        bm = bmesh.new()
        bm.from_mesh(e.to_mesh())
        bm.transform(o.matrix_world)
        if o.matrix_world.determinant() < 0:
            bmesh.ops.reverse_faces(bm, faces=bm.faces)  # as the exporter keeps the faces' orientation
        volume += bm.calc_volume(signed=True)
        tris += sum(len(f.verts) - 2 for f in bm.faces)
        for v in bm.verts:
            for i in range(3):
                lo[i] = min(lo[i], v.co[i])
                hi[i] = max(hi[i], v.co[i])
        bm.free()
    return {"triangles": tris, "lo": lo, "hi": hi, "volume": volume}

def export(name, fmt):
    path = os.path.join(out, name)
    bpy.ops.export_scene.gltf(filepath=path, export_format=fmt, export_apply=True)
    result[name] = measure()

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_monkey_add()
m = bpy.context.active_object.modifiers.new("subdivide", "SUBSURF")
m.levels = m.render_levels = 2
export("suzanne.glb", "GLB")
export("suzanne-separate.gltf", "GLTF_SEPARATE")
export("suzanne-embedded.gltf", "GLTF_EMBEDDED")

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(location=(1, 2, 3), rotation=(0.3, 0.2, 0.1), scale=(1, 2, 0.5))
cube = bpy.context.active_object
bpy.ops.mesh.primitive_uv_sphere_add(location=(-3, 0.5, 1), scale=(0.7, 0.7, 0.7))
bpy.ops.mesh.primitive_cone_add(location=(0, -4, 0), rotation=(1.2, 0, 0.7), scale=(-1, 1.5, 1))
bpy.ops.mesh.primitive_cylinder_add(location=(2, 0, 0), rotation=(0, 0.5, 0), scale=(0.5, 0.5, 2))
child = bpy.context.active_object
child.parent = cube
export("scene.glb", "GLB")
print("RESULT " + json.dumps(result))
'''


def blender_files(work):
    """Makes the files; returns what Blender measured of each."""
    script = os.path.join(work, "make.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    r = subprocess.run(["blender", "-b", "--python", script, "--", work],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    for line in r.stdout.decode(errors="replace").splitlines():
        if line.startswith("RESULT "):
            return json.loads(line[7:])
    sys.exit("Blender made no files:\n" + r.stdout.decode(errors="replace")[-3000:])


def run(bindir, prog, path, *args):
    r = subprocess.run([os.path.join(bindir, prog), path] + list(args), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, cwd=os.path.dirname(path), timeout=300)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def triangles_read(err, path):
    """The count of the reader's "N tris" line, or None."""
    m = re.search(r"^Opening file %s\.\.\.\.*(\d+) tris$" % re.escape(path), err, re.M)
    return int(m.group(1)) if m else None


def raw_corners(text):
    out = []
    for line in text.splitlines():
        v = [float(x) for x in line.split()]
        out.append([tuple(v[i:i + 3]) for i in (0, 3, 6)])
    return out


def signed_volume(tris):
    return sum((a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                a[2] * (b[0] * c[1] - b[1] * c[0])) / 6 for a, b, c in tris)


def box(tris):
    pts = [p for t in tris for p in t]
    return [min(p[i] for p in pts) for i in range(3)], [max(p[i] for p in pts) for i in range(3)]


def blender(bindir):
    if shutil.which("blender") is None:
        print("blender is not installed")
        return SKIP
    work = tempfile.mkdtemp()
    failed = []
    try:
        made = blender_files(work)
        for name, want in made.items():
            path = os.path.join(work, name)
            for prog in PROGRAMS:
                status, _, err = run(bindir, prog, path)
                got = triangles_read(err, path)
                if status != 0 or got != want["triangles"]:
                    failed.append("%s %s: status %d, %s triangles, Blender has %d\n%s"
                                  % (prog, name, status, got, want["triangles"], err[-500:]))
            status, out, err = run(bindir, "tarvorecode", path, "-oraw")
            tris = raw_corners(out)
            lo, hi = box(tris)
            size = max(b - a for a, b in zip(want["lo"], want["hi"]))
            if any(abs(x - y) > 1e-5 * size for x, y in zip(lo + hi, want["lo"] + want["hi"])):
                failed.append("%s: box %r %r, Blender's %r %r" % (name, lo, hi, want["lo"], want["hi"]))
            volume = signed_volume(tris)
            if abs(volume - want["volume"]) > 1e-3 * abs(want["volume"]):
                failed.append("%s: signed volume %g, Blender's %g" % (name, volume, want["volume"]))
            print("%s: %d triangles, box %r %r, volume %g" % (name, len(tris), lo, hi, volume))
    finally:
        shutil.rmtree(work)
    for f in failed:
        print("FAIL:", f)
    return 1 if failed else 0


def near_all(points, reference, tol):
    """Whether every point lies within tol (per axis) of a reference point."""
    cells = {}
    for p in reference:
        cells.setdefault(tuple(math.floor(c / tol) for c in p), []).append(p)
    for p in points:
        key = [math.floor(c / tol) for c in p]
        found = False
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for dz in (-1, 0, 1):
                    for q in cells.get((key[0] + dx, key[1] + dy, key[2] + dz), ()):
                        if all(abs(a - b) <= tol for a, b in zip(p, q)):
                            found = True
                            break
        if not found:
            return p
    return None


def gltfpack(bindir):
    for program in ("blender", "gltfpack"):
        if shutil.which(program) is None:
            print("%s is not installed" % program)
            return SKIP
    work = tempfile.mkdtemp()
    failed = []
    try:
        made = blender_files(work)
        for name, want in made.items():
            path = os.path.join(work, name)
            _, out, _ = run(bindir, "tarvorecode", path, "-oraw")
            reference = [p for t in raw_corners(out) for p in t]
            size = max(b - a for a, b in zip(want["lo"], want["hi"]))
            for flags in ([], ["-c"], ["-cc"]):
                packed = os.path.join(work, "packed%s-%s.glb" % ("".join(flags), name.split(".")[0]))
                r = subprocess.run(["gltfpack", "-i", path, "-o", packed] + flags, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
                if r.returncode != 0:
                    failed.append("gltfpack %s %s: %s" % (" ".join(flags), name, r.stdout.decode()))
                    continue
                for prog in PROGRAMS:
                    status, _, err = run(bindir, prog, packed)
                    got = triangles_read(err, packed)
                    if status != 0 or got != want["triangles"]:
                        failed.append("%s of gltfpack %s %s: status %d, %s triangles, Blender has %d\n%s"
                                      % (prog, " ".join(flags), name, status, got, want["triangles"], err[-500:]))
                _, out, _ = run(bindir, "tarvorecode", packed, "-oraw")
                # Positions are quantized to 14 bits of the mesh's extent.
                step = size / (1 << 14)
                far = near_all([p for t in raw_corners(out) for p in t], reference, 2 * step)
                print("gltfpack %s %s: read with %d triangles" % (" ".join(flags), name, want["triangles"]))
                if far:
                    failed.append("gltfpack %s %s: corner %r is not within the quantization step of a corner "
                                  "Blender wrote" % (" ".join(flags), name, far))
    finally:
        shutil.rmtree(work)
    for f in failed:
        print("FAIL:", f)
    return 1 if failed else 0


# assimp-testmodels' glTF 2 files that assimp reads and we refuse, and why.
WE_REFUSE = {
    "IndexOutOfRange/IndexOutOfRange.gltf": "an index beyond the vertex count (assimp drops those triangles)",
    "IncorrectVertexArrays/Cube.gltf": "a buffer view beyond its buffer",
    "draco/2CylinderEngine.gltf": "it requires KHR_draco_mesh_compression, which we do not decode",
    "BoxTextured-glTF-techniqueWebGL/BoxTextured.gltf": "it requires KHR_technique_webgl, which we do not know",
}


# Files whose triangles we leave out, and why.
WE_LEAVE_OUT = {"BoxWithInfinites.glb": "its corners are infinite or not numbers"}


def assimp_reading(path, work):
    """assimp's triangles of the scene (its OBJ export: the nodes'
    transforms applied, one copy per node) and their box, +y up; None when
    assimp refuses the file."""
    obj = os.path.join(work, "assimp.obj")
    r = subprocess.run(["assimp", "export", path, obj], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if r.returncode != 0 or not os.path.isfile(obj):
        return None
    vertices, faces = [], 0
    with open(obj) as f:
        for line in f:
            if line.startswith("v "):
                vertices.append(tuple(float(x) for x in line.split()[1:4]))
            elif line.startswith("f "):
                faces += 1
    return faces, vertices


def testmodels(bindir):
    if shutil.which("assimp") is None:
        print("assimp is not installed")
        return SKIP
    listing = subprocess.run(["dpkg", "-L", "assimp-testmodels"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    files = sorted(f for f in listing.stdout.decode().splitlines()
                   if "/glTF2/" in f and f.endswith((".gltf", ".glb")) and os.path.isfile(f))
    if not files:
        print("assimp-testmodels has no glTF 2 files here")
        return SKIP
    failed = []
    for path in files:
        base = os.path.basename(path)
        key = os.path.join(os.path.basename(os.path.dirname(path)), base)
        work = tempfile.mkdtemp()
        try:
            theirs = assimp_reading(path, work)
            # A copy of the file's folder, where its buffers are.
            folder = os.path.join(work, "m")
            shutil.copytree(os.path.dirname(path), folder)
            mine = os.path.join(folder, base)
            status, out, err = run(bindir, "tarvorecode", mine, "-oraw")
        finally:
            shutil.rmtree(work)
        got = triangles_read(err, mine) if status == 0 else None
        if status not in (0, 1):
            failed.append("%s: status %d\n%s" % (path, status, err[-2000:]))
        errors = [line for line in err.splitlines() if "ERROR" in line]
        last = errors[-1] if errors else ""
        if theirs is None:
            print("%s: assimp refuses it; we %s" % (path, "read %d triangles" % got if got is not None else last))
            continue
        faces, vertices = theirs
        if got is None:
            reason = WE_REFUSE.get(key)
            print("%s: assimp reads %d triangles; we refuse it (%s): %s" % (path, faces, reason, last))
            if not reason:
                failed.append("%s: assimp reads %d triangles, we stop: %s" % (path, faces, last))
            continue
        print("%s: assimp and we read %d and %d triangles" % (path, faces, got))
        if base in WE_LEAVE_OUT:
            if got != 0 or "Left out %d triangles" % faces not in err:
                failed.append("%s: %s, but we read %d triangles" % (path, WE_LEAVE_OUT[base], got))
        elif got != faces:
            failed.append("%s: assimp reads %d triangles, we %d" % (path, faces, got))
        elif got > 0:
            lo, hi = box(raw_corners(out))
            alo = [min(v[i] for v in vertices) for i in range(3)]
            ahi = [max(v[i] for v in vertices) for i in range(3)]
            # assimp keeps +y up: its (x, y, z) is our (x, -z, y).
            alo, ahi = [alo[0], -ahi[2], alo[1]], [ahi[0], -alo[2], ahi[1]]
            size = max(b - a for a, b in zip(alo, ahi))
            if any(abs(x - y) > 1e-4 * size for x, y in zip(lo + hi, alo + ahi)):
                failed.append("%s: box %r %r, assimp's %r %r" % (path, lo, hi, alo, ahi))
    for f in failed:
        print("FAIL:", f)
    return 1 if failed else 0


def main():
    mode, bindir = sys.argv[1], os.path.abspath(sys.argv[2])
    return {"blender": blender, "gltfpack": gltfpack, "testmodels": testmodels}[mode](bindir)


if __name__ == "__main__":
    sys.exit(main())
