"""examples/coupled: runoff given day by day through the BMI routes to the
bytes of a run from files holding the same runoff, for 1 and 2 threads."""

import os
import subprocess
import sys

import pytest

from conftest import ROOT, SMALL, output_bytes


@pytest.mark.parametrize("threads", [1, 2])
def test_coupled_run_gives_the_file_driven_bytes(tmp_path, kinflow_program, threads):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), KINFLOW=kinflow_program)
    done = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "coupled", "coupled.py"),
                           str(tmp_path)], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.strip().endswith("the same bytes")
    coupled, files = output_bytes(tmp_path / "coupled"), output_bytes(tmp_path / "files")
    assert coupled == files
    # The bucket's runoff is not the case's own: the coupling changed the results.
    own = open(os.path.join(SMALL, "input", "200011_rain.bin"), "rb").read()
    assert open(tmp_path / "files" / "input" / "200011_rain.bin", "rb").read() != own
