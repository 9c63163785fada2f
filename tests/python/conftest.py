import os
import shutil

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SMALL = os.path.join(ROOT, "examples", "small")


def _left_by_runs(folder, names):
    if os.path.abspath(folder) == SMALL:
        return [n for n in names if n in ("restart", "runRecords")]
    if os.path.abspath(folder) == os.path.join(SMALL, "output"):
        return [n for n in names if n != ".gitkeep"]
    return []


def copy_small(to):
    """examples/small's case, without what a run of the example left there."""
    shutil.copytree(SMALL, to, ignore=_left_by_runs)


@pytest.fixture
def kinflow_program():
    program = os.environ.get("KINFLOW", os.path.join(ROOT, "build", "src", "kinflow"))
    return os.path.abspath(program)


@pytest.fixture
def small(tmp_path):
    """A fresh copy of examples/small; call it again for another."""
    made = []

    def copy(name="case"):
        case = tmp_path / name
        # Only the case: what a run of the example left there is not.
        copy_small(case)
        made.append(case)
        return case

    return copy


def output_bytes(case):
    folder = os.path.join(case, "output")
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}
