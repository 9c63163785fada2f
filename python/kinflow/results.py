"""A case's results as xarray Datasets: the daily mean and maximum
discharge rasters of output/ (docs/running.md) and the gauge series."""

import glob
import os
import re

import numpy as np

from ._kinflow import Error, _case_grid

_FILL = np.float32(-9999.0)


def _case_folder(case):
    case = os.fspath(case)
    if os.path.basename(case) in ("param.dat", "kinflow.toml"):
        return os.path.dirname(case) or "."
    return case


def _months(folder, suffix):
    found = []
    for path in glob.glob(os.path.join(folder, "output", "[0-9]" * 6 + suffix)):
        stamp = os.path.basename(path)[:6]
        found.append((int(stamp[:4]), int(stamp[4:6]), path))
    return sorted(found)


def open_results(case="."):
    """Daily mean and daily maximum discharge of every month in output/, one
    Dataset: variables daily_mean and daily_max (time, lat, lon) in m3 s-1,
    missing (NaN) where a cell is not simulated. time holds each day's date;
    the model's calendar (every February of 28 days unless the run chose the
    standard one) has only dates the standard calendar has, so time is
    datetime64 and .plot() needs no cftime."""
    import pandas as pd
    import xarray as xr

    folder = _case_folder(case)
    grid = _case_grid(os.path.join(folder, "param.dat"))
    rows, cols = grid["nRow"], grid["nCol"]
    cell = grid["topoScale"] * 3.0 / 3600.0
    lat = grid["swLat"] + (np.arange(rows) + 0.5) * cell
    lon = grid["swLon"] + (np.arange(cols) + 0.5) * cell
    means = _months(folder, "_dailyDischarge.bin")
    if not means:
        raise Error("No results in " + os.path.join(folder, "output") + ": run the case first")
    layers = {"daily_mean": [], "daily_max": []}
    times = []
    for year, month, path in means:
        other = path.replace("_dailyDischarge.bin", "_maxDischargeInDay.bin")
        for name, file in (("daily_mean", path), ("daily_max", other)):
            data = np.fromfile(file, dtype="<f4")
            if data.size % (rows * cols) != 0:
                raise Error(file + " does not hold whole days of the grid of param.dat")
            layers[name].append(data.reshape(-1, rows, cols))
        days = layers["daily_mean"][-1].shape[0]
        if layers["daily_max"][-1].shape[0] != days:
            raise Error(other + " does not hold the days of " + path)
        times += [pd.Timestamp(year, month, d + 1) for d in range(days)]
    coords = {
        "time": ("time", np.array(times, dtype="datetime64[ns]"),
                 {"standard_name": "time", "long_name": "day of the result layer"}),
        "lat": ("lat", lat, {"standard_name": "latitude", "units": "degrees_north",
                             "long_name": "cell centre latitude"}),
        "lon": ("lon", lon, {"standard_name": "longitude", "units": "degrees_east",
                             "long_name": "cell centre longitude"}),
    }
    data_vars = {}
    for name, text in (("daily_mean", "daily mean discharge"), ("daily_max", "daily maximum discharge")):
        values = np.concatenate(layers[name])
        values = np.where(values == _FILL, np.float32(np.nan), values)
        data_vars[name] = (("time", "lat", "lon"), values, {
            "standard_name": "water_volume_transport_in_river_channel",
            "long_name": text, "units": "m3 s-1",
            "cell_methods": "time: mean" if name == "daily_mean" else "time: maximum"})
    ds = xr.Dataset(data_vars, coords=coords)
    for name in data_vars:
        ds[name].encoding["_FillValue"] = _FILL
    ds.attrs = {"Conventions": "CF-1.8", "source": "kinflow", "case": os.path.abspath(folder),
                "model_calendar": "the months of the run (28-day Februaries unless --calendar standard)"}
    return ds


def open_gauges(case="."):
    """The hourly discharge at each gauge of output/YYYYMM_gauges.csv (a run
    with --gauges), every month joined: one variable per gauge over time, in
    m3 s-1."""
    import pandas as pd
    import xarray as xr

    folder = _case_folder(case)
    months = _months(folder, "_gauges.csv")
    if not months:
        raise Error("No gauge series in " + os.path.join(folder, "output") + ": run with --gauges")
    frames = [pd.read_csv(path) for _, _, path in months]
    frame = pd.concat(frames, ignore_index=True)
    time = pd.to_datetime(frame.pop("time"), format="%Y-%m-%dT%H:%M")
    ds = xr.Dataset({name: ("time", frame[name].to_numpy(),
                            {"long_name": "hourly discharge at gauge " + name, "units": "m3 s-1",
                             "standard_name": "water_volume_transport_in_river_channel"})
                     for name in frame.columns},
                    coords={"time": ("time", time.to_numpy(), {"standard_name": "time"})})
    ds.attrs = {"Conventions": "CF-1.8", "source": "kinflow", "case": os.path.abspath(folder)}
    return ds
