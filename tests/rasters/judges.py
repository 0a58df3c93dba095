"""Heightmaps in and out, judged by outside programs.

    judges.py BIN_DIR PART

round_trip   16-bit and 8-bit PNG, PGM (plain and raw) read and written back
             as a 16-bit PNG give the same pixels (PIL reads them);
png_judges   pngcheck and PIL read our PNG: size, depth, text chunks;
gdal         gdalinfo and gdal_translate read our GeoTIFF: size,
             geotransform, no-data value, heights;
grass        GRASS's r.univar gives the minimum, maximum and mean of our
             mesh's heights from our GeoTIFF;
from_gdal    a GeoTIFF that gdal_translate makes from a PNG reads as the PNG;
holes        no-data pixels and the cells that touch them make holes; they
             come back as no-data (GeoTIFF) and level 0 (PNG);
orientation  every triangle is counter-clockwise seen from above, the
             terrain not mirrored, the diagonal and the order the documented
             ones;
grid         a mesh that no raster made: the grid at the nodes' spacing and
             at tarvorecode's -grid;
weather      an eroded heightmap keeps its grid and its no-data pixels.
Exit status 77: skipped (a program or package is missing).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


try:
    import numpy as np
    from PIL import Image
except ImportError:
    skip("PIL or numpy is missing (python3-pil, python3-numpy)")

BIN = os.path.abspath(sys.argv[1])
PART = sys.argv[2]
WORK = tempfile.mkdtemp(prefix="tarvo-rasters.")
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def path(name):
    return os.path.join(WORK, name)


def run(prog, *args, stdin=None):
    """Standard output (bytes) of one of our programs; the run must succeed."""
    with open(path("err"), "wb") as err:
        p = subprocess.run([os.path.join(BIN, prog), *args], stdout=subprocess.PIPE, stderr=err, stdin=stdin,
                           cwd=WORK)
    if p.returncode != 0:
        with open(path("err")) as f:
            raise SystemExit("%s %s failed (%d):\n%s" % (prog, " ".join(args), p.returncode, f.read()))
    return p.stdout


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def raw_triangles(data):
    """The triangles of RAW output, an array (triangles, 3 corners, 3)."""
    return np.array([float(v) for v in data.split()]).reshape(-1, 3, 3)


def terrain(w, h, seed, top=65535):
    return np.random.default_rng(seed).integers(0, top + 1, size=(h, w)).astype(np.uint16)


def save_png(name, pixels):
    Image.fromarray(pixels).save(path(name))


def read_png(name):
    im = Image.open(path(name))
    return np.array(im).astype(np.int64), im


def program(name):
    if not shutil.which(name):
        skip(name + " is missing")


def gdal_module():
    try:
        from osgeo import gdal
    except ImportError:
        skip("GDAL's Python module is missing (python3-gdal)")
    gdal.UseExceptions()
    return gdal


# ------------------------------------------------------------------ parts

def round_trip():
    pixels = terrain(37, 23, 1)
    pixels[0, 0], pixels[-1, -1] = 0, 65535
    save_png("a.png", pixels)
    write("b.png", run("tarvorecode", "a.png", "-ohpng"))
    back, im = read_png("b.png")
    check(im.mode.startswith("I") and np.array_equal(back, pixels), "16-bit PNG read and written back: same pixels")
    write("c.png", run("tarvorecode", "b.png", "-ohpng"))
    check(open(path("b.png"), "rb").read() == open(path("c.png"), "rb").read(), "our PNG read and written back: same bytes")
    # a PNG without level 0 or 65535: the pixels stay
    narrow = (terrain(16, 9, 2, 3000) + 100).astype(np.uint16)
    save_png("narrow.png", narrow)
    write("narrow-back.png", run("tarvorecode", "narrow.png", "-ohpng"))
    check(np.array_equal(read_png("narrow-back.png")[0], narrow), "16-bit PNG of a narrow height range: same pixels")
    eight = terrain(20, 11, 3, 255).astype(np.uint8)
    Image.fromarray(eight).save(path("eight.png"))
    write("eight-back.png", run("tarvorecode", "eight.png", "-ohpng"))
    check(np.array_equal(read_png("eight-back.png")[0], eight), "8-bit PNG: its values as 16-bit pixels")
    small = terrain(5, 4, 4, 1000)
    plain = "P2\n# heights\n5 4\n1000\n" + "\n".join(" ".join(str(v) for v in row) for row in small) + "\n"
    write("plain.pgm", plain.encode())
    write("plain-back.png", run("tarvorecode", "plain.pgm", "-ohpng"))
    check(np.array_equal(read_png("plain-back.png")[0], small), "plain PGM: its values as 16-bit pixels")
    wide = terrain(6, 3, 5, 40000)
    write("raw.pgm", b"P5\n6 3\n40000\n" + wide.astype(">u2").tobytes())
    write("raw-back.png", run("tarvorecode", "raw.pgm", "-ohpng"))
    check(np.array_equal(read_png("raw-back.png")[0], wide), "raw PGM of two bytes a pixel: same values")
    if shutil.which("pnmtopng"):
        write("full.pgm", b"P5\n7 5\n65535\n" + terrain(7, 5, 13).astype(">u2").tobytes())
        with open(path("full.pgm"), "rb") as f, open(path("interlaced.png"), "wb") as out:
            subprocess.run(["pnmtopng", "-interlace"], stdin=f, stdout=out, stderr=subprocess.DEVNULL, check=True)
        check(run("tarvorecode", "interlaced.png") == run("tarvorecode", "full.pgm"),
              "an interlaced PNG (netpbm's pnmtopng) reads as its PGM")
    with open(path("a.png"), "rb") as f:
        piped = run("tarvorecode", "-", "-ohpng", stdin=f)
    check(piped == open(path("b.png"), "rb").read(), "PNG on standard input: as the named file")
    with open(path("raw.pgm"), "rb") as f:
        piped = run("tarvorecode", "-", "-ohpng", stdin=f)
    check(piped == open(path("raw-back.png"), "rb").read(), "PGM on standard input: as the named file")


def png_judges():
    program("pngcheck")
    pixels = terrain(30, 20, 6, 50000)
    save_png("a.png", pixels)
    write("s.png", run("tarvorecode", "a.png", "-s", "2", "2", "0.5", "-ohpng"))
    p = subprocess.run(["pngcheck", "-v", "-t", path("s.png")], stdout=subprocess.PIPE, text=True)
    check(p.returncode == 0 and "30 x 20 image, 16-bit grayscale, non-interlaced" in p.stdout
          and "No errors detected" in p.stdout, "pngcheck: a valid 30 x 20 16-bit grey PNG")
    back, im = read_png("s.png")
    info = im.info
    check(im.size == (30, 20), "PIL: 30 x 20 pixels")
    lo, hi = float(info["tarvo:low-height"]), float(info["tarvo:high-height"])
    check(info["tarvo:low-level"] == "0" and lo == pixels.min() * 0.5 and hi == pixels.max() * 0.5,
          "text chunks: level 0 and 65535 are the lowest and highest heights")
    t = [float(v) for v in info["tarvo:geotransform"].split()]
    check(t == [-1, 2, 0, 39, 0, -2], "text chunk: the geotransform scaled by -s 2 2")
    heights = lo + back * (hi - lo) / 65535
    check(np.abs(heights - pixels * 0.5).max() <= (hi - lo) / 65535, "levels span the height range")


def gdal():
    program("gdalinfo")
    program("gdal_translate")
    pixels = terrain(25, 17, 7, 9000)
    save_png("a.png", pixels)
    write("a.tif", run("tarvorecode", "a.png", "-s", "10", "10", "0.25", "-otif"))
    p = subprocess.run(["gdalinfo", "-json", path("a.tif")], stdout=subprocess.PIPE, text=True)
    info = json.loads(p.stdout)
    check(info["size"] == [25, 17], "gdalinfo: 25 x 17 pixels")
    check(info["geoTransform"] == [-5, 10, 0, 165, 0, -10], "gdalinfo: the geotransform, pixel centres on the nodes")
    band = info["bands"][0]
    check(band["type"] == "Float32" and np.float32(band["noDataValue"]) == np.float32(-3.4028234663852886e38),
          "gdalinfo: one Float32 band with the lowest float as no data")
    subprocess.run(["gdal_translate", "-q", "-of", "AAIGrid", path("a.tif"), path("a.asc")], check=True)
    with open(path("a.asc")) as f:
        lines = f.read().split("\n")
    values = np.array([float(v) for line in lines[6:] for v in line.split()]).reshape(17, 25)
    check(np.array_equal(values, pixels * 0.25), "gdal_translate: the heights, row 0 at the top")
    mesh = raw_triangles(run("tarvorecode", "a.tif"))
    nodes = {tuple(c) for c in mesh.reshape(-1, 3)}
    want = {(10.0 * i, 10.0 * (16 - j), pixels[j, i] * 0.25) for j in range(17) for i in range(25)}
    check(nodes == want, "our GeoTIFF read back: the scaled nodes")


def grass():
    program("grass")
    pixels = terrain(40, 30, 8, 20000)
    save_png("a.png", pixels)
    write("eroded.raw", run("tarvoweather", "a.png", "-e", "0.001", "-s", "2"))
    write("a.tif", run("tarvoweather", "a.png", "-e", "0.001", "-s", "2", "-otif"))
    mesh = raw_triangles(open(path("eroded.raw"), "rb").read())
    z = {(c[0], c[1]): c[2] for c in mesh.reshape(-1, 3)}
    heights = np.array(list(z.values()), dtype=np.float32).astype(np.float64)
    script = "r.in.gdal input=%s output=h -o --quiet && g.region raster=h && r.univar -g map=h" % path("a.tif")
    p = subprocess.run(["grass", "--tmp-location", "XY", "--exec", "bash", "-c", script], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    stats = dict(line.split("=", 1) for line in p.stdout.split("\n") if "=" in line)
    if "n" not in stats:
        raise SystemExit("GRASS gave no statistics:\n" + p.stdout + p.stderr)
    check(int(stats["n"]) == 1200, "GRASS: 1200 cells")
    # (r.univar prints 15 significant digits)
    check(float(stats["min"]) == float("%.15g" % heights.min()) and float(stats["max"]) == float("%.15g" % heights.max()),
          "GRASS: the minimum and maximum of the mesh's heights")
    mean = heights.mean()
    check(abs(float(stats["mean"]) - mean) <= 1e-9 * abs(mean), "GRASS: the mean of the mesh's heights")


def from_gdal():
    program("gdal_translate")
    pixels = terrain(19, 13, 9)
    save_png("a.png", pixels)
    # the corners of our unit grid: pixel centres at x = column, y = rows - 1 - row
    subprocess.run(["gdal_translate", "-q", "-ot", "Float32", "-a_ullr", "-0.5", "12.5", "18.5", "-0.5",
                    path("a.png"), path("g.tif")], check=True)
    check(run("tarvorecode", "g.tif") == run("tarvorecode", "a.png"), "gdal_translate's GeoTIFF reads as the PNG")
    with open(path("g.tif"), "rb") as f:
        piped = run("tarvorecode", "-", stdin=f)
    check(piped == run("tarvorecode", "a.png"), "that GeoTIFF on standard input: the same mesh")
    write("g.png", run("tarvorecode", "g.tif", "-ohpng"))
    check(np.array_equal(read_png("g.png")[0], pixels), "and written as PNG: the PNG's pixels")


def holes():
    gd = gdal_module()
    pixels = terrain(8, 6, 10, 500).astype(np.float32)
    ds = gd.GetDriverByName("GTiff").Create(path("h.tif"), 8, 6, 1, gd.GDT_Float32)
    ds.SetGeoTransform([100, 2, 0, 50, 0, -2])
    pixels[2, 3] = -9999
    band = ds.GetRasterBand(1)
    band.SetNoDataValue(-9999)
    band.WriteArray(pixels)
    ds = None
    mesh = raw_triangles(run("tarvorecode", "h.tif"))
    check(len(mesh) == 2 * (7 * 5 - 4), "a no-data pixel takes the four cells around it")
    write("h2.tif", run("tarvorecode", "h.tif", "-otif"))
    back = gd.Open(path("h2.tif"))
    b = back.GetRasterBand(1)
    check(b.GetNoDataValue() == -9999 and back.GetGeoTransform() == (100, 2, 0, 50, 0, -2),
          "written back: the raster's own no-data value and geotransform")
    check(np.array_equal(b.ReadAsArray(), pixels), "written back: the same pixels, the hole no data")
    write("h.png", run("tarvorecode", "h.tif", "-ohpng"))
    levels, im = read_png("h.png")
    check(im.info["tarvo:low-level"] == "1" and levels[2, 3] == 0 and (levels > 0).sum() == 47,
          "as PNG: level 0 where there is no surface, levels from 1 elsewhere")
    a, b = raw_triangles(run("tarvorecode", "h.png")), raw_triangles(run("tarvorecode", "h.tif"))
    check(a.shape == b.shape and np.array_equal(a[:, :, :2], b[:, :, :2]) and np.abs(a - b).max() <= 500 / 65534,
          "that PNG reads as the GeoTIFF, heights within a grey level")


def orientation():
    pixels = np.array([[10, 20, 30], [40, 50, 60]], dtype=np.uint16)
    save_png("o.png", pixels)
    mesh = raw_triangles(run("tarvorecode", "o.png"))
    # RAW output walks the list: the last cell's second triangle first; the
    # cells from the bottom row of the image up
    first = [tuple(c) for c in mesh[-1]]
    check(first == [(0, 0, 40), (1, 0, 50), (1, 1, 20)], "the first triangle: lower left, lower right, upper right")
    second = [tuple(c) for c in mesh[-2]]
    check(second == [(0, 0, 40), (1, 1, 20), (0, 1, 10)], "the second: lower left, upper right, upper left")
    e1, e2 = mesh[:, 1] - mesh[:, 0], mesh[:, 2] - mesh[:, 0]
    check(bool((e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0] > 0).all()), "every triangle counter-clockwise from above")
    # a raster whose rows run up the plane is not mirrored either
    gd = gdal_module()
    ds = gd.GetDriverByName("GTiff").Create(path("up.tif"), 3, 2, 1, gd.GDT_Float32)
    ds.SetGeoTransform([0, 1, 0, 0, 0, 1])
    ds.GetRasterBand(1).WriteArray(pixels.astype(np.float32))
    ds = None
    up = raw_triangles(run("tarvorecode", "up.tif"))
    e1, e2 = up[:, 1] - up[:, 0], up[:, 2] - up[:, 0]
    check(bool((e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0] > 0).all()), "rows running up: counter-clockwise too")


def grid():
    gd = gdal_module()
    # two triangles over the unit square, nodes 0.25 apart along their edges
    # after refinement: the grid's spacing is the median edge length
    write("sq.raw", b"0 0 0 1 0 1 1 1 2\n0 0 0 1 1 2 0 1 1\n")
    write("sq.tif", run("tarvorecode", "sq.raw", "-otif"))
    ds = gd.Open(path("sq.tif"))
    check((ds.RasterXSize, ds.RasterYSize) == (2, 2) and ds.GetGeoTransform() == (-0.5, 1, 0, 1.5, 0, -1),
          "two triangles of edges 1, 1, 1.41: 2 x 2 pixels one apart, centres on the corners")
    write("fine.tif", run("tarvorecode", "sq.raw", "-grid", "0.25", "-otif"))
    ds = gd.Open(path("fine.tif"))
    z = ds.GetRasterBand(1).ReadAsArray().astype(np.float64)
    # the plane z = x + y over the square, row 0 at y = 1
    want = np.array([[i * 0.25 + (4 - j) * 0.25 for i in range(5)] for j in range(5)])
    check(ds.RasterXSize == 5 and np.abs(z - want).max() < 1e-6, "-grid 0.25: 5 x 5 pixels of the plane")
    # a grid of 5 x 4 nodes 0.5 apart that no raster made
    corners = [[(10.25 + 0.5 * i, 3.75 + 0.5 * j, i * j) for i in range(5)] for j in range(4)]
    lines = []
    for j in range(3):
        for i in range(4):
            a, b, c, d = corners[j][i], corners[j][i + 1], corners[j + 1][i], corners[j + 1][i + 1]
            lines += [" ".join("%r" % v for p in t for v in p) for t in ((a, b, d), (a, d, c))]
    write("g.raw", ("\n".join(lines) + "\n").encode())
    write("g.tif", run("tarvorecode", "g.raw", "-otif"))
    ds = gd.Open(path("g.tif"))
    z = ds.GetRasterBand(1).ReadAsArray()
    check((ds.RasterXSize, ds.RasterYSize) == (5, 4) and ds.GetGeoTransform() == (10.0, 0.5, 0, 5.5, 0, -0.5)
          and np.array_equal(z, [[i * (3 - j) for i in range(5)] for j in range(4)]),
          "a grid of nodes 0.5 apart: its nodes' heights on pixels 0.5 apart")


def weather():
    gd = gdal_module()
    pixels = (terrain(30, 30, 12, 3000) + 1000).astype(np.float32)
    pixels[5, 5] = -1
    ds = gd.GetDriverByName("GTiff").Create(path("w.tif"), 30, 30, 1, gd.GDT_Float32)
    ds.SetGeoTransform([500, 5, 0, 900, 0, -5])
    b = ds.GetRasterBand(1)
    b.SetNoDataValue(-1)
    b.WriteArray(pixels)
    ds = None
    write("e.tif", run("tarvoweather", "w.tif", "-e", "0.001", "-s", "3", "-otif"))
    ds = gd.Open(path("e.tif"))
    z = ds.GetRasterBand(1).ReadAsArray()
    check(ds.GetGeoTransform() == (500, 5, 0, 900, 0, -5) and z[5, 5] == -1,
          "eroded: the raster's grid and its no-data pixel")
    check(bool((z != pixels).any()), "eroded: heights changed")


try:
    {"round_trip": round_trip, "png_judges": png_judges, "gdal": gdal, "grass": grass, "from_gdal": from_gdal,
     "holes": holes, "orientation": orientation, "grid": grid, "weather": weather}[PART]()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
if failures:
    print("%d checks failed" % len(failures))
    sys.exit(1)
