#!/usr/bin/python3
"""Writes a 16-bit grey PNG heightmap of valleys with noise: N x N pixels
(argument 2, 4096 by default) to the file named by argument 1.  The same
bytes every time (a fixed seed)."""
import sys

import numpy as np
from PIL import Image

name = sys.argv[1]
n = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
i = np.arange(n, dtype=np.float64)[:, None]
j = np.arange(n, dtype=np.float64)[None, :]
h = 3 * np.sin(i / 37 * 4096 / n) * np.cos(j / 53 * 4096 / n) + 0.002 * (i - n / 2) ** 2 / n * 4
h += np.random.default_rng(28).uniform(0, 0.3, size=(n, n))
h = (h - h.min()) / (h.max() - h.min()) * 60000 + 2000
Image.fromarray(h.astype(np.uint16)).save(name)
