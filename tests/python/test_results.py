"""open_results and open_gauges: the files' values with their coordinates."""

import os

import numpy as np
import pytest

import kinflow


@pytest.fixture(scope="module")
def ran(tmp_path_factory):
    from conftest import copy_small
    case = tmp_path_factory.mktemp("results") / "case"
    copy_small(case)
    cwd = os.getcwd()
    os.chdir(case)
    try:
        kinflow.run(".", gauges="gauges.csv")
    finally:
        os.chdir(cwd)
    return case


def test_open_results_holds_the_layers(ran):
    ds = kinflow.open_results(ran)
    assert ds.daily_mean.dims == ("time", "lat", "lon")
    assert ds.daily_mean.shape == (92, 40, 50)
    assert str(ds.time.values[0])[:10] == "2000-11-01" and str(ds.time.values[-1])[:10] == "2001-01-31"
    assert ds.daily_mean.attrs["units"] == "m3 s-1" and ds.lat.attrs["units"] == "degrees_north"
    raw = np.fromfile(ran / "output" / "200012_maxDischargeInDay.bin", dtype="<f4").reshape(31, 40, 50)
    got = ds.daily_max.sel(time="2000-12").values
    np.testing.assert_array_equal(np.where(raw == -9999, np.nan, raw), got)
    # Row 0 of a layer is the southernmost.
    assert ds.lat.values[0] < ds.lat.values[-1]
    np.testing.assert_allclose(ds.lat.values[0], 35 + 1 / 240, rtol=1e-7)


def test_open_gauges_holds_the_hours(ran):
    ds = kinflow.open_gauges(ran / "param.dat")
    assert ds.sizes["time"] == 92 * 24
    assert set(ds.data_vars) == {"main_outlet", "upper_main", "north"} or len(ds.data_vars) == 3
    first = open(ran / "output" / "200011_gauges.csv").read().splitlines()[1].split(",")
    assert first[0] == "2000-11-01T00:00"
    name = list(ds.data_vars)[0]
    assert float(ds[name].values[0]) == float(first[1])


def test_no_results_is_an_error(tmp_path):
    (tmp_path / "output").mkdir()
    import shutil
    from conftest import SMALL
    shutil.copy(os.path.join(SMALL, "param.dat"), tmp_path)
    with pytest.raises(kinflow.Error, match="No results"):
        kinflow.open_results(tmp_path)
