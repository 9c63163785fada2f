#include "prepare_options.h"

#include <cmath>
#include <cstdlib>
#include <exception>

#include "base/console.h"

namespace {

const char* const kUsage[] = {
    "usage: kinflow-prepare --dem DEM.tif --out CASE [options]",
    "  --flowdir DIR.tif        D8 directions of a hydrography product, on the DEM's grid",
    "  --flowdir-codes esri|taudem|kinflow",
    "                           how DIR.tif codes directions (required with --flowdir)",
    "  --rivers all|largest:N   basins to list for simulation (default all, or only the",
    "                           --outlet basins when outlets are given)",
    "  --outlet LAT,LON         list the basin that ends at this point: the cells draining",
    "                           to it; repeatable",
    "  --snap N                 radius, in cells, around an outlet point to search for the",
    "                           interior river cell of largest flow accumulation (default 3)",
    "  --bbox W S E N           use only the cells within this box (degrees)",
    "  --classic                write the case as before: param.dat's spaceSteps 4 and no",
    "                           kinflow.toml (the linear scheme, the fixed cell extent and",
    "                           initRunoff's start)",
};

bool parseReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(value);
}

bool parseCount(const std::string& text, long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
  value = std::stoll(text);
  return true;
}

void refuseUsage(const std::string& line) {
  // The reason, then the usage; the refusal's line comes last.
  for (const char* usage : kUsage) sayLine(usage);
  stopRun(line);
}

}  // namespace

Options parseOptions(int argc, char** argv) {
  Options o;
  auto value = [&](int& i, const std::string& name) -> std::string {
    if (i + 1 >= argc) refuseUsage("kinflow-prepare: " + name + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      for (const char* usage : kUsage) sayLine(usage);
      std::exit(0);
    } else if (name == "--dem") {
      o.dem = value(i, name);
    } else if (name == "--out") {
      o.out = value(i, name);
    } else if (name == "--flowdir") {
      o.flowdir = value(i, name);
    } else if (name == "--flowdir-codes") {
      o.codesName = value(i, name);
      if (!parseFlowCodes(o.codesName, o.codes)) {
        refuseUsage("kinflow-prepare: --flowdir-codes " + o.codesName + ": needs esri, taudem or kinflow");
      }
    } else if (name == "--rivers") {
      const std::string v = value(i, name);
      o.riversGiven = true;
      if (v == "all") {
        o.largest = -1;
      } else if (v.rfind("largest:", 0) != 0 || !parseCount(v.substr(8), o.largest) || o.largest < 1) {
        refuseUsage("kinflow-prepare: --rivers " + v + ": needs all or largest:N with N at least 1");
      }
    } else if (name == "--outlet") {
      OutletRequest r;
      r.text = value(i, name);
      const auto comma = r.text.find(',');
      if (comma == std::string::npos || !parseReal(r.text.substr(0, comma), r.lat) ||
          !parseReal(r.text.substr(comma + 1), r.lon) || std::fabs(r.lat) > 90.0) {
        refuseUsage("kinflow-prepare: --outlet " + r.text + ": needs LAT,LON in degrees");
      }
      o.outlets.push_back(r);
    } else if (name == "--snap") {
      const std::string v = value(i, name);
      if (!parseCount(v, o.snap)) refuseUsage("kinflow-prepare: --snap " + v + ": needs a whole number of cells");
    } else if (name == "--bbox") {
      if (i + 4 >= argc) refuseUsage("kinflow-prepare: --bbox needs four values: W S E N");
      for (double& v : o.box) {
        const std::string text = argv[++i];
        if (!parseReal(text, v)) refuseUsage("kinflow-prepare: --bbox " + text + ": not a number");
      }
      o.bbox = true;
    } else if (name == "--classic") {
      o.classic = true;
    } else {
      refuseUsage("kinflow-prepare: unknown option " + name);
    }
  }
  if (o.dem.empty() || o.out.empty()) refuseUsage("kinflow-prepare: --dem and --out are required");
  if (!o.flowdir.empty() && o.codesName.empty()) {
    refuseUsage("kinflow-prepare: --flowdir needs --flowdir-codes esri, taudem or kinflow");
  }
  if (o.flowdir.empty() && !o.codesName.empty()) {
    refuseUsage("kinflow-prepare: --flowdir-codes needs --flowdir");
  }
  return o;
}

