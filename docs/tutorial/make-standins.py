#!/usr/bin/env python3
"""Small stand-ins of the files the tutorial downloads, with the same conventions:

  dem.tif        a 3 arc-second DEM tile, geographic WGS 84, north up (GeoTIFF)
  dir.tif        a hydrography product's D8 directions on the DEM's grid, ESRI codes
  runoff_YYYYMM.nc  reanalysis runoff as monthly downloads: variable ro in metres,
                 accumulated since 00 UTC, int16-packed (scale_factor, add_offset),
                 time coordinate valid_time, latitudes north first, longitudes 0-360,
                 each file from 00:00 on day 1 to 23:00 on the last day
  gauges.csv     two gauges
  observed.csv   daily observed discharge at the outlet gauge, with a gap

Written with the standard library, ncgen and gdal_translate only.
Usage: make-standins.py DIR"""
import math
import os
import subprocess
import sys
import calendar
import datetime

out = sys.argv[1] if len(sys.argv) > 1 else "."
os.makedirs(out, exist_ok=True)

# The DEM: 60 rows x 80 columns of 3" cells, north-west corner 33.05 N, 97.40 W. A valley
# running east, sloping down to the east edge, with side slopes toward its axis.
rows, cols = 60, 80
cell = 3.0 / 3600.0
west, north = -97.40, 33.05
axis = rows / 2 + 3


def elevation(r, c):
    across = abs(r - axis - 2.0 * math.sin(c / 12.0))
    return 250.0 - 1.2 * c + 1.0 * across + 0.02 * across * across


dem = [[elevation(r, c) for c in range(cols)] for r in range(rows)]


def write_ascii(path, grid, fmt, nodata):
    with open(path, "w") as f:
        f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {west!r}\nyllcorner {north - rows * cell!r}\n")
        f.write(f"cellsize {cell!r}\nNODATA_value {nodata}\n")
        for row in grid:
            f.write(" ".join(fmt % v for v in row) + "\n")


def to_geotiff(asc, tif, kind):
    subprocess.run(["gdal_translate", "-q", "-of", "GTiff", "-ot", kind, "-a_srs", "EPSG:4326", asc, tif],
                   check=True)
    os.remove(asc)


write_ascii(os.path.join(out, "dem.asc"), dem, "%.2f", -9999)
to_geotiff(os.path.join(out, "dem.asc"), os.path.join(out, "dem.tif"), "Float32")

# D8 directions by steepest descent, ESRI codes; edge cells point off the grid.
esri = {(0, 1): 1, (1, 1): 2, (1, 0): 4, (1, -1): 8, (0, -1): 16, (-1, -1): 32, (-1, 0): 64, (-1, 1): 128}
dirs = [[0] * cols for _ in range(rows)]
for r in range(rows):
    for c in range(cols):
        if r in (0, rows - 1) or c in (0, cols - 1):
            dirs[r][c] = 1 if c == cols - 1 else 64 if r == 0 else 4 if r == rows - 1 else 16
            continue
        best, code = 0.0, 0
        for (dr, dc), k in esri.items():
            drop = (dem[r][c] - dem[r + dr][c + dc]) / math.hypot(dr, dc)
            if drop > best:
                best, code = drop, k
        dirs[r][c] = code
write_ascii(os.path.join(out, "dir.asc"), dirs, "%d", 255)
to_geotiff(os.path.join(out, "dir.asc"), os.path.join(out, "dir.tif"), "Byte")

# Runoff on a 0.1 degree grid around the tile (as a reanalysis download of an area),
# latitudes north first, longitudes 0-360.
lats = [33.2 - 0.1 * i for i in range(4)]
lons = [262.4 + 0.1 * j for j in range(4)]
scale, offset = 6.0e-7, 0.015


def rate_mm(t, i, j):
    """mm in the hour ending at t: a wet spell every few days, more in the north."""
    hours = (t - datetime.datetime(2000, 12, 1)).total_seconds() / 3600.0
    storm = max(0.0, math.sin(hours / 40.0)) ** 4
    return 0.05 + 0.6 * storm * (1.0 + 0.2 * i - 0.1 * j)


def month_file(year, month):
    days = calendar.monthrange(year, month)[1]
    start = datetime.datetime(year, month, 1)
    stamps = [start + datetime.timedelta(hours=h) for h in range(24 * days)]
    epoch = datetime.datetime(1970, 1, 1)
    values = []
    for t in stamps:
        # Accumulated since 00 UTC: the value stamped 00:00 is the whole day before.
        day_start = t.replace(hour=0) if t.hour != 0 else t - datetime.timedelta(days=1)
        for i in range(len(lats)):
            for j in range(len(lons)):
                amount = 0.0
                h = day_start + datetime.timedelta(hours=1)
                while h <= t:
                    amount += rate_mm(h, i, j)
                    h += datetime.timedelta(hours=1)
                values.append(round((amount / 1000.0 - offset) / scale))
    name = f"runoff_{year:04d}{month:02d}"
    cdl = [f"netcdf {name} {{", "dimensions:", f"  valid_time = {len(stamps)} ;",
           f"  latitude = {len(lats)} ;", f"  longitude = {len(lons)} ;", "variables:",
           "  int64 valid_time(valid_time) ;",
           '    valid_time:units = "seconds since 1970-01-01" ;',
           '    valid_time:calendar = "proleptic_gregorian" ;',
           '    valid_time:standard_name = "time" ;',
           "  double latitude(latitude) ;", '    latitude:units = "degrees_north" ;',
           "  double longitude(longitude) ;", '    longitude:units = "degrees_east" ;',
           "  short ro(valid_time, latitude, longitude) ;",
           '    ro:units = "m" ;', '    ro:long_name = "Runoff" ;',
           f"    ro:scale_factor = {scale!r} ;", f"    ro:add_offset = {offset!r} ;",
           "    ro:_FillValue = -32767s ;", "data:",
           " valid_time = " + ", ".join(str(int((t - epoch).total_seconds())) for t in stamps) + " ;",
           " latitude = " + ", ".join(f"{v:.1f}" for v in lats) + " ;",
           " longitude = " + ", ".join(f"{v:.1f}" for v in lons) + " ;",
           " ro = " + ", ".join(str(v) for v in values) + " ;", "}"]
    cdl_path = os.path.join(out, name + ".cdl")
    with open(cdl_path, "w") as f:
        f.write("\n".join(cdl) + "\n")
    subprocess.run(["ncgen", "-k", "nc4", "-o", os.path.join(out, name + ".nc"), cdl_path], check=True)
    os.remove(cdl_path)


for year, month in ((2000, 12), (2001, 1), (2001, 2)):
    month_file(year, month)

with open(os.path.join(out, "gauges.csv"), "w") as f:
    f.write("name,lat,lon\noutlet,33.0221,-97.3350\nmidstream,33.0230,-97.3650\n")

# Observed daily discharge at the outlet, m3/s, with two missing days.
with open(os.path.join(out, "observed.csv"), "w") as f:
    f.write("gauge,time,discharge\n")
    day = datetime.date(2000, 12, 1)
    while day < datetime.date(2001, 2, 1):
        t = datetime.datetime(day.year, day.month, day.day, 12)
        # 26.3 km2 of the basin at the day's mean rate, a sixth lost on the way.
        rate = sum(rate_mm(t - datetime.timedelta(hours=h), 1, 1) for h in range(24)) / 24.0
        q = 26.3e6 * rate / 1000.0 / 3600.0 * 0.85
        missing = day in (datetime.date(2000, 12, 25), datetime.date(2000, 12, 26))
        f.write(f"outlet,{day.isoformat()},{'' if missing else f'{q:.4f}'}\n")
        day += datetime.timedelta(days=1)
print(f"stand-ins written to {out}")
