#!/usr/bin/python3
"""The peer of bench_chunk_mesher: VTK's flying-edges isosurface at 0.5 on
the same densities, for one chunk (34 cells a side, as the mesher samples)
and for the whole grid, on one thread and on many.

Usage: ORVANE_DENSITY_DUMP=/tmp/d.raw build/bench/bench_chunk_mesher ...
       /usr/bin/python3 bench/vtk_peer.py /tmp/d.raw [threads]
Needs Debian's python3-vtk9 (a benchmark tool only, not a game dependency).
"""
import sys
import time

import numpy as np
from vtkmodules.util.numpy_support import numpy_to_vtk
from vtkmodules.vtkCommonCore import vtkSMPTools
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.vtkFiltersCore import vtkFlyingEdges3D


def image(block):
    """block is indexed [y][z][x]; VTK wants x fastest, then y, then z."""
    data = np.ascontiguousarray(block.transpose(1, 0, 2))  # -> [z][y][x]
    img = vtkImageData()
    img.SetDimensions(data.shape[2], data.shape[1], data.shape[0])
    img.SetSpacing(0.5, 0.5, 0.5)
    img.GetPointData().SetScalars(numpy_to_vtk(data.ravel(), deep=1))
    return img


def best_of(img, runs):
    best = None
    triangles = 0
    for _ in range(runs):
        fe = vtkFlyingEdges3D()
        fe.SetInputData(img)
        fe.SetValue(0, 0.5)
        fe.ComputeNormalsOn()
        start = time.perf_counter()
        fe.Update()
        took = time.perf_counter() - start
        triangles = fe.GetOutput().GetNumberOfCells()
        best = took if best is None else min(best, took)
    return best * 1000.0, triangles


def main():
    path = sys.argv[1]
    many = int(sys.argv[2]) if len(sys.argv) > 2 else 16
    grid = np.fromfile(path, dtype=np.float32).reshape(320, 256, 256)  # [y][z][x]
    whole = image(grid)
    # A chunk with surface in it, with the one-cell border the mesher reads.
    chunk = image(np.ascontiguousarray(grid[255:289, 127:161, 127:161]))
    for threads in (1, many):
        vtkSMPTools.Initialize(threads)
        ms, tris = best_of(whole, 5)
        cms, ctris = best_of(chunk, 50)
        print(f"vtk flying edges, {threads} threads ({vtkSMPTools.GetBackend()}): "
              f"whole grid {ms:.1f} ms ({tris} triangles), one chunk {cms:.3f} ms ({ctris} triangles)")


if __name__ == "__main__":
    main()
