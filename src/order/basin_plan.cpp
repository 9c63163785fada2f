/*
 * Shares basins or units out among ranks and turns the plan into figures. planBasins gives each
 * piece, largest work first, to the least-loaded rank. imbalance, speedUpBound and pipelineBound
 * measure a plan, and firstLine and planLines print those measures as the plan's lines.
 */
#include "order/basin_plan.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

namespace kinflow {

BasinPlan planBasins(const std::vector<BasinWork>& basins, int ranks) {
  std::vector<std::size_t> order(basins.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Largest work first, then greater depth, then lower outlet, so ranks given the same list make
  // the same plan.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (basins[a].work != basins[b].work) return basins[a].work > basins[b].work;
    if (basins[a].depth != basins[b].depth) return basins[a].depth > basins[b].depth;
    return basins[a].outlet < basins[b].outlet;
  });
  BasinPlan plan;
  plan.rankOf.assign(basins.size(), 0);
  plan.load.assign(ranks, 0);
  // Least load first, then lowest rank.
  using Entry = std::pair<std::uint64_t, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> ranksByLoad;
  for (int r = 0; r < ranks; ++r) ranksByLoad.push({0, r});
  for (std::size_t b : order) {
    // Works 5, 4 and 3 on two ranks go 5 to rank 0 and 4 to rank 1, then 3 to rank 1 (load 4 < 5),
    // leaving loads 5 and 7.
    const auto [load, rank] = ranksByLoad.top();
    ranksByLoad.pop();
    plan.rankOf[b] = rank;
    plan.load[rank] = load + basins[b].work;
    ranksByLoad.push({plan.load[rank], rank});
    plan.largestBasin = std::max(plan.largestBasin, basins[b].work);
  }
  return plan;
}

namespace {
double totalWork(const BasinPlan& plan) {
  double total = 0;
  for (std::uint64_t load : plan.load) total += static_cast<double>(load);
  return total;
}
}  // namespace

double imbalance(const BasinPlan& plan) {
  const double total = totalWork(plan);
  // No work at all counts as perfect balance; loads 5 and 7 give 7 / 6 ≈ 1.17.
  if (total == 0) return 1.0;
  const double largest = static_cast<double>(*std::max_element(plan.load.begin(), plan.load.end()));
  return largest / (total / plan.load.size());
}

double speedUpBound(const BasinPlan& plan) {
  // A basin runs on one rank, so no plan ends sooner than its largest; works 5, 4 and 3 give 12 /
  // 5 = 2.4.
  return plan.largestBasin == 0 ? 1.0 : totalWork(plan) / static_cast<double>(plan.largestBasin);
}

namespace {
std::string firstLine(const BasinPlan& plan, std::size_t basins, const char* largest) {
  const double total = totalWork(plan);
  const double largestLoad =
      plan.load.empty()
          ? 0.0
          : static_cast<double>(*std::max_element(plan.load.begin(), plan.load.end()));
  // snprintf cuts the line to the buffer rather than overrunning it.
  char line[320];
  std::snprintf(line, sizeof line,
                "MPI: %zu ranks, %zu basins; the largest rank's work is %.3f x the mean (%.4g "
                "against %.4g node updates a month); the largest %s bounds the speed-up at "
                "%.1f x",
                plan.load.size(), basins, imbalance(plan), largestLoad,
                plan.load.empty() ? 0.0 : total / plan.load.size(), largest, speedUpBound(plan));
  return line;
}
}  // namespace

std::string planLine(const BasinPlan& plan) { return firstLine(plan, plan.rankOf.size(), "basin"); }

double pipelineBound(const std::vector<BasinWork>& units, const BasinPlan& plan, int days) {
  if (days < 1 || units.empty()) return 1.0;
  int deepest = 0;
  for (const BasinWork& u : units) deepest = std::max(deepest, u.depth);
  const std::size_t ranks = plan.load.size();
  // Per rank and depth: the work of its units there.
  std::vector<double> work(ranks * (deepest + 1), 0.0);
  double total = 0;
  for (std::size_t u = 0; u < units.size(); ++u) {
    work[plan.rankOf[u] * (deepest + 1) + units[u].depth] += static_cast<double>(units[u].work);
    total += static_cast<double>(units[u].work);
  }
  double steps = 0;
  // Each depth at work sweeps one day, a days-th of its monthly work, and a step lasts as long as
  // the busiest rank's share. With 30 days and deepest 1, rank 0 holds 60 at depth 1 and rank 1
  // holds 60 at depth 0. Step 1 runs only depth 1, steps 2 to 30 run both, and step 31 runs only
  // depth 0. Each step costs 2, so steps = 62 and the bound is 120 / 62 ≈ 1.94.
  for (int t = 1; t <= days + deepest; ++t) {
    // Depths at work in step t: 1 <= t - deepest + k <= days.
    const int from = std::max(0, deepest + 1 - t), to = std::min(deepest, deepest + days - t);
    double busiest = 0;
    for (std::size_t r = 0; r < ranks; ++r) {
      double share = 0;
      for (int k = from; k <= to; ++k) share += work[r * (deepest + 1) + k];
      busiest = std::max(busiest, share);
    }
    steps += busiest / days;
  }
  return steps == 0 ? 1.0 : total / steps;
}

std::vector<std::string> planLines(const BasinPlan& plan, const CutSummary& cut) {
  // Without cut basins there is one line, counting basins; otherwise the first line counts units
  // and a second gives the month's days + depth steps.
  if (cut.cutBasins == 0) return {firstLine(plan, cut.basins, "basin")};
  char line[240];
  std::snprintf(line, sizeof line,
                "MPI: %d basin%s cut at confluences into %zu units, nested %d deep; a month of %d "
                "days takes %d steps, which bound the speed-up at %.1f x",
                cut.cutBasins, cut.cutBasins == 1 ? "" : "s", cut.cutUnits, cut.depth, cut.days,
                cut.days + cut.depth, cut.pipeline);
  return {firstLine(plan, cut.basins, "unit"), line};
}

}  // namespace kinflow
