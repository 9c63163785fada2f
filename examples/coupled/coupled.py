"""kinflow coupled to a bucket model through the BMI, day by day.

    python3 examples/coupled/coupled.py WORK

copies examples/small to WORK/coupled and WORK/files. The bucket model
takes the case's runoff files as its rain and makes runoff a day at a time;
kinflow (kinflow.Model) routes each day's runoff as it comes
(set_value of land_surface_water__runoff_volume_flux, then update). The
same runoff is written as the forcing files of WORK/files, which
`kinflow` runs from its files: both output folders hold the same bytes.
"""

import os
import shutil
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kinflow  # noqa: E402
from bucket import Bucket  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SMALL = os.path.join(HERE, "..", "small")
RUNOFF = "land_surface_water__runoff_volume_flux"


def month_file(case, year, month):
    return os.path.join(case, "input", "%04d%02d_rain.bin" % (year, month))


def couple(case):
    """Runs kinflow on `case` with the bucket's runoff; returns the runoff
    of every month, {(year, month): array (days, 24, rows, cols)}."""
    model = kinflow.Model()
    model.initialize(os.path.join(case, "param.dat"))
    rows, cols = model.get_grid_shape(model.get_var_grid(RUNOFF))[1:]
    bucket = Bucket(rows, cols)
    made = {}
    grid = kinflow.results._case_grid(os.path.join(case, "param.dat"))
    year, month, day = grid["startYear"], grid["startMonth"], 0
    days_in = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    rain = None
    while model.get_current_time() < model.get_end_time():
        if day == 0:
            rain = np.fromfile(month_file(SMALL, year, month), dtype="<f4").reshape(-1, 24, rows, cols)
            made[(year, month)] = []
        runoff = bucket.day(rain[day].astype(np.float64))
        model.set_value(RUNOFF, runoff)
        model.update()
        made[(year, month)].append(runoff)
        day += 1
        if day == days_in[month - 1]:
            day = 0
            year, month = (year + 1, 1) if month == 12 else (year, month + 1)
    model.finalize()
    return {k: np.stack(v) for k, v in made.items()}


def left_by_runs(folder, names):
    """What a run of the example left in it: its outputs, states and records."""
    if os.path.samefile(folder, SMALL):
        return [n for n in names if n in ("restart", "runRecords")]
    if os.path.samefile(folder, os.path.join(SMALL, "output")):
        return [n for n in names if n != ".gitkeep"]
    return []


def main(work, kinflow_program):
    coupled = os.path.join(work, "coupled")
    files = os.path.join(work, "files")
    for case in (coupled, files):
        shutil.rmtree(case, ignore_errors=True)
        shutil.copytree(SMALL, case, ignore=left_by_runs)
    runoff = couple(coupled)
    for (year, month), values in runoff.items():
        values.astype("<f4").tofile(month_file(files, year, month))
    subprocess.run([kinflow_program], cwd=files, check=True, stdout=subprocess.DEVNULL)
    same = all(
        open(os.path.join(coupled, "output", name), "rb").read()
        == open(os.path.join(files, "output", name), "rb").read()
        for name in sorted(os.listdir(os.path.join(files, "output")))
        if name.endswith(".bin"))
    print("coupled and file-driven results are " + ("the same bytes" if same else "DIFFERENT"))
    return 0 if same else 1


if __name__ == "__main__":
    program = os.environ.get("KINFLOW", shutil.which("kinflow") or "kinflow")
    if os.sep in program:
        program = os.path.abspath(program)
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "coupled-run", program))
