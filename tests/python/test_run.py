"""A whole run through the module gives the executable's console and bytes;
its refusals are the executable's line as a kinflow.Error."""

import os
import subprocess
import sys

import pytest

from conftest import ROOT, output_bytes

SCRIPT = """
import sys, kinflow
try:
    kinflow.run(sys.argv[1], **eval(sys.argv[2]))
except kinflow.Error as e:
    print("ERROR", e)
"""


def python_run(case, settings, threads=1):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    return subprocess.run([sys.executable, "-c", SCRIPT, str(case), repr(settings)], env=env,
                          capture_output=True, text=True, check=True).stdout


def program_run(program, case, arguments, threads=1):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    return subprocess.run([program] + arguments, cwd=case, env=env, capture_output=True,
                          text=True)


@pytest.mark.parametrize("settings,arguments", [
    ({}, []),
    ({"gauges": "gauges.csv", "water_balance": True}, ["--gauges", "gauges.csv", "--water-balance"]),
    ({"scheme": "nonlinear", "threads": None}, ["--scheme", "nonlinear"]),
])
def test_run_gives_the_executables_console_and_bytes(small, kinflow_program, settings, arguments):
    by_program, by_module = small("program"), small("module")
    expected = program_run(kinflow_program, by_program, arguments)
    assert expected.returncode == 0
    # The gauge file is named from where the run starts, as on the command line.
    cwd = os.getcwd()
    os.chdir(by_module)
    try:
        console = python_run(".", settings)
    finally:
        os.chdir(cwd)
    assert console == expected.stdout
    assert output_bytes(by_module) == output_bytes(by_program)


def test_a_refusal_is_the_executables_line(small, kinflow_program):
    case = small()
    os.remove(os.path.join(case, "input", "200012_rain.bin"))
    expected = program_run(kinflow_program, case, [])
    assert expected.returncode == 1
    line = expected.stdout.strip().splitlines()[-1]
    console = python_run(case, {})
    assert console.strip().splitlines()[-1] == "ERROR " + line
    # The line is said once, as by the executable, then carried by the exception.
    assert console.count(line) == 2


def test_an_unknown_setting_is_refused_with_kinflows_line(small):
    console = python_run(small(), {"no_such_option": 3})
    assert "ERROR" in console and "--no-such-option" in console
