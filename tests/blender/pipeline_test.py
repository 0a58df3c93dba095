"""The add-on's command lines without Blender: the plans that recipes and
parameters make, the stored shell form (run by the shell, it writes the very
bytes the pipe of processes writes), the size estimate that makes a run ask
first, the messages taken from a failing program, and cancelling a run.

    python3 pipeline_test.py BIN
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "blender", "tarvokit_addon"))
import pipeline  # noqa: E402

BIN = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""


def programs(plan):
    return pipeline.find_programs([s[0] for s in plan.stages], BIN)


class Plans(unittest.TestCase):
    def test_stone_stages(self):
        p = pipeline.stone_plan({"levels": 3, "scheme": "3", "sphere": True, "sphere_radius": 2,
                                 "stretch": [2, 1, 0.5], "smooth": 2, "shading": "SHARP", "angle": 30})
        self.assertEqual(p.stages, [
            ["tarvorecode", "-", "-s", "2", "1", "0.5"],
            ["tarvofractal", "-", "-d", "3", "-3", "-sph", "2", "-b", "0.1", "-be", "0.5",
             "-n", "0.1", "-ne", "0.5", "-seed", "1"],
            ["tarvorelax", "-", "-s", "2", "-a", "30", "-oglb"]])
        with open(os.path.join(ROOT, "examples", "icosahedron.raw")) as f:
            self.assertEqual(p.lines, [l.rstrip() for l in f])
        plain = pipeline.stone_plan({})
        self.assertEqual([s[0] for s in plain.stages], ["tarvofractal"])
        self.assertEqual(plain.stages[0][-1], "-oglb")

    def test_terrain_stages(self):
        p = pipeline.terrain_plan({"cells": 3, "levels": 2, "rate": 0.01, "steps": 5})
        self.assertEqual(len(p.lines), 18)
        self.assertEqual(p.stages, [
            ["tarvofractal", "-", "-d", "2", "-ce", "-b", "0.1", "-n", "0.1", "-seed", "1"],
            ["tarvoweather", "-", "-e", "0.01", "-s", "5"],
            ["tarvorelax", "-", "-n", "-oglb"]])
        dry = pipeline.terrain_plan({"erode": False, "smooth_shading": False, "clamp_edges": False})
        self.assertEqual(dry.stages[-1][:2] + dry.stages[-1][-1:], ["tarvofractal", "-", "-oglb"])
        self.assertNotIn("-ce", dry.stages[0])

    def test_heightmap_path_is_never_an_option(self):
        for name in ("-help", "-", "heights.png"):
            p = pipeline.terrain_plan({"source": "HEIGHTMAP", "heightmap": name})
            self.assertEqual(p.lines, None)
            self.assertEqual(p.stages[0][1], os.path.abspath(name))
        with self.assertRaises(ValueError):
            pipeline.terrain_plan({"source": "HEIGHTMAP"})

    def test_unknown_parameter(self):
        with self.assertRaises(ValueError):
            pipeline.stone_plan({"depth": 3})

    def test_numbers(self):
        for value, word in [(0.05, "0.05"), (pipeline._f32(0.05), "0.05"), (2.0, "2"), (-0.2, "-0.2"),
                            (pipeline._f32(0.123456789), "0.12345679"), (1e-7, "1e-07")]:
            self.assertEqual(pipeline._num(value), word)

    def test_estimate_and_asking_first(self):
        cases = [("stone", {"levels": 5}, 20480, False), ("stone", {"levels": 5, "scheme": "3"}, 4860, False),
                 ("stone", {"levels": 8}, 1310720, True), ("stone", {"levels": 7}, 327680, False),
                 ("terrain", {"cells": 8, "levels": 3}, 8192, False),
                 ("terrain", {"cells": 16, "levels": 6}, 2097152, True)]
        for kind, params, triangles, asks in cases:
            p = pipeline.plan(kind, params)
            self.assertEqual((p.triangles, p.asks_first()), (triangles, asks), params)

    def test_heightmap_estimate(self):
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "tarvo-pipeline-test-%d.pgm" % os.getpid())
        with open(path, "wb") as f:
            f.write(b"P5\n# heights\n17 9\n255\n" + bytes(17 * 9))
        try:
            p = pipeline.terrain_plan({"source": "HEIGHTMAP", "heightmap": path, "levels": 2})
            self.assertEqual(p.triangles, 2 * 16 * 8 * 16)
        finally:
            os.remove(path)
        self.assertIsNone(pipeline.terrain_plan({"source": "HEIGHTMAP", "heightmap": "/none.tif"}).triangles)

    def test_tiff_estimate(self):
        # A GeoTIFF as gdal_translate writes it, when GDAL is at hand.
        if not shutil.which("gdal_translate"):
            self.skipTest("gdal_translate is not installed")
        folder = tempfile.mkdtemp()
        try:
            pgm, tif = os.path.join(folder, "h.pgm"), os.path.join(folder, "h.tif")
            with open(pgm, "wb") as f:
                f.write(b"P5\n300 200\n255\n" + bytes(300 * 200))
            subprocess.run(["gdal_translate", "-q", "-ot", "Float32", pgm, tif], check=True)
            p = pipeline.terrain_plan({"source": "HEIGHTMAP", "heightmap": tif, "levels": 3})
            self.assertEqual((p.triangles, p.asks_first()), (2 * 299 * 199 * 64, True))
        finally:
            shutil.rmtree(folder)

    def test_recipes_make_plans(self):
        recipes = pipeline.load_recipes()
        self.assertGreaterEqual(len(recipes["stone"]), 5)
        self.assertGreaterEqual(len(recipes["terrain"]), 2)
        for kind, rs in recipes.items():
            names = [r["name"] for r in rs]
            self.assertEqual(len(set(names)), len(names))
            for r in rs:
                pipeline.plan(kind, r["params"])


class Messages(unittest.TestCase):
    def test_table(self):
        cases = [
            (2, b"Option -b needs a value\nusage:\n  tarvofractal infile [-options]\n", "Option -b needs a value"),
            (1, b"Prescanning a.msh.\nERROR (read_msh): no $NOD section\nQuitting.", "ERROR (read_msh): no $NOD section"),
            (1, b"Prescanning x.png.\nInput filename extension is assumed to be (png)\n"
                b"This is either not a supported input file format, or you\n   need to use a proper extension.\n",
             "This is either not a supported input file format, or you need to use a proper extension."),
            (1, b"Could not open input file /none.raw", "Could not open input file /none.raw"),
            (3, b"", "stopped with status 3"),
            (-9, b"", "killed by signal 9"),
        ]
        for status, stderr, message in cases:
            self.assertEqual(pipeline.error_message("tarvofractal", status, stderr), "tarvofractal: " + message)

    def test_missing_program(self):
        with self.assertRaises(LookupError) as e:
            pipeline.find_programs(["tarvofractal"], "/nonexistent-folder")
        self.assertIn("tarvofractal was not found in /nonexistent-folder", str(e.exception))


@unittest.skipUnless(BIN, "no programs folder given")
class Runs(unittest.TestCase):
    def test_shell_form_writes_the_same_bytes(self):
        for kind, params in [("stone", {"levels": 3, "stretch": [1.3, 1, 0.7], "smooth": 1, "shading": "SMOOTH"}),
                             ("terrain", {"cells": 4, "levels": 2, "profile": "RIDGE", "relief": 1.5})]:
            p = pipeline.plan(kind, params)
            data, error = pipeline.run(p, programs(p))
            self.assertIsNone(error)
            self.assertEqual(data[:4], b"glTF")
            command = p.shell(programs(p))
            words = shlex.split(command)
            self.assertEqual(words[:2], ["printf", "%s\\n"])
            done = subprocess.run(["sh", "-c", command], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.assertEqual((done.returncode, done.stdout), (0, data), kind)

    def test_first_failing_stage_is_reported(self):
        p = pipeline.terrain_plan({"source": "HEIGHTMAP", "heightmap": "/nonexistent/h.raw", "scale": [1, 1, 2]})
        data, error = pipeline.run(p, programs(p))
        self.assertIsNone(data)
        self.assertEqual(error, "tarvorecode: Could not open input file /nonexistent/h.raw")

    def test_cancel(self):
        p = pipeline.stone_plan({"levels": 9})
        r = pipeline.Run(p, programs(p))
        time.sleep(0.2)
        self.assertFalse(r.poll())
        self.assertLess(r.progress(), 1.0)
        r.cancel()
        self.assertEqual(r.result(), (None, "cancelled"))
        self.assertTrue(all(proc.returncode is not None for proc in r.procs))


if __name__ == "__main__":
    unittest.main()
