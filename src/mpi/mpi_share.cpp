#include "mpi/mpi_share.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "base/console.h"
#include "mpi/same_inputs.h"
#include "run/basins.h"
#include "model/scheme_kind.h"

namespace kinflow {

void stopEveryRank(const std::string& line) { throw AgreedRefusal(line); }

void agreeAcross(MPI_Comm comm, const std::function<void()>& step) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  std::string line;
  bool failed = false;
  try {
    step();
  } catch (const Refusal& refusal) {
    line = refusal.what();
    failed = true;
  } catch (const std::bad_alloc&) {
    line = "Not enough memory to continue the run";
    failed = true;
  }
  int first = failed ? rank : ranks;
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, comm);
  if (first == ranks) return;
  int length = static_cast<int>(line.size());
  MPI_Bcast(&length, 1, MPI_INT, first, comm);
  line.resize(length);
  MPI_Bcast(line.data(), length, MPI_CHAR, first, comm);
  stopEveryRank(line);
}

MpiShare::MpiShare(MPI_Comm comm) : comm_(comm) {
  MPI_Comm_rank(comm, &rank_);
  MPI_Comm_size(comm, &ranks_);
}

MpiShare::~MpiShare() = default;

namespace {
constexpr int kOutletTag = 17;
constexpr int kDayTag = 18;
constexpr int kStartTag = 19;
constexpr int kProfileTag = 20;
constexpr int kStructureTag = 21;
// A structure's day as rank 0 writes it: its place in the file, then per
// hour its inflow, storage, outflow, spill, shortfall and unmet inflow.
constexpr std::size_t kStructureHourValues = 6;
constexpr std::size_t kStructureValues = 1 + kHoursInDay * kStructureHourValues;

void packStructureDay(const RegulatedStructure& s, int day, double* to) {
  to[0] = static_cast<double>(s.listed);
  const RegulatedDay& record = s.days[day & 1];
  for (int h = 0; h < kHoursInDay; ++h) {
    double* x = to + 1 + h * kStructureHourValues;
    x[0] = record.inflow[h];
    x[1] = record.hours[h].storage;
    x[2] = record.hours[h].outflow;
    x[3] = record.hours[h].spill;
    x[4] = record.hours[h].shortfall;
    x[5] = record.hours[h].unmet;
  }
}

// Into rank 0's whole store, whose list holds every structure in slot
// order; `indexOf`: per place in the file, its index in that list.
void unpackStructureDay(const double* from, int day, Regulation& whole,
                        const std::vector<std::uint32_t>& indexOf) {
  const auto listed = static_cast<std::uint32_t>(from[0]);
  RegulatedStructure& s = whole.structures[indexOf[listed]];
  RegulatedDay& record = s.days[day & 1];
  for (int h = 0; h < kHoursInDay; ++h) {
    const double* x = from + 1 + h * kStructureHourValues;
    record.inflow[h] = x[0];
    record.hours[h] = {x[1], x[2], x[3], x[4], x[5]};
  }
  s.storage = record.hours[kHoursInDay - 1].storage;
}
constexpr std::size_t kDailyValues = 2;  // a reach's day as rank 0 writes it: mean, maximum
}  // namespace

void MpiShare::keepPlan(const Units& units, const std::vector<BasinWork>& work,
                        const BasinPlan& plan, const RunParameters& params) {
  planLines_ = planLines(plan, cutSummary(units, work, plan, params));
  planned_ = true;
  if (ranks_ == 1) return;
  spaceSteps_ = params.spaceSteps;
  unitOf_ = units.cut.unitOf;
  unitRank_ = plan.rankOf;
  unitDepth_ = units.cut.depth;
  unitParent_ = units.cut.parent;
  unitOutlet_ = units.cut.outlet;
  lag_ = 0;
  for (int d : unitDepth_) lag_ = std::max(lag_, d);
  const std::size_t advanced = unitOf_.size();
  ownerOf_.resize(advanced);
  cellsOf_.assign(ranks_, 0);
  for (std::size_t slot = 0; slot < advanced; ++slot) {
    ownerOf_[slot] = unitRank_[unitOf_[slot]];
    ++cellsOf_[ownerOf_[slot]];
  }
  // A rank's rows go in one message: its hours of a day, its profiles.
  const long long width = std::max<long long>(kHoursInDay, spaceSteps_ + 1LL);
  for (long long cells : cellsOf_) {
    if (cells * width > INT_MAX) {
      stopRun("A rank's river cells are too many to gather in one message; run with more ranks");
    }
  }
}

void MpiShare::plan(const StoreNetwork& network, const RunParameters& params) {
  const Units units = findUnits(network, ranks_);
  const std::vector<BasinWork> work = unitWork(units, params);
  keepPlan(units, work, planBasins(work, ranks_), params);
  if (ranks_ == 1) return;
  // A rank's own reaches, and the outlets of other ranks' units that feed
  // them (their stand-ins).
  loads_.assign(network.advanced, 0);
  for (std::uint32_t slot = 0; slot < network.advanced; ++slot) {
    if (ownerOf_[slot] != rank_) continue;
    loads_[slot] = 1;
  }
  for (std::uint32_t slot = 0; slot < network.advanced; ++slot) {
    const std::uint32_t d = network.down[slot];
    if (d != StoreNetwork::kNoDownstream && ownerOf_[d] == rank_) loads_[slot] = 1;
  }
}

bool MpiShare::loads(const StoreNetwork& network, std::int64_t position) const {
  const std::int32_t slot = network.slotOf[static_cast<std::size_t>(position)];
  return slot >= 0 && static_cast<std::uint32_t>(slot) < network.advanced && loads_[slot];
}

void MpiShare::placeLoaded(const ReachStore& loaded, const StoreNetwork& network) {
  loadedSlot_.assign(loaded.advanced, 0);
  std::uint32_t found = 0;
  for (std::size_t position = 0; position < loaded.slotOf.size(); ++position) {
    const std::int32_t slot = loaded.slotOf[position];
    if (slot < 0 || static_cast<std::uint32_t>(slot) >= loaded.advanced) continue;
    loadedSlot_[slot] = static_cast<std::uint32_t>(network.slotOf[position]);
    ++found;
  }
  // The two passes read the same rasters; a file changed between them
  // would give this rank other cells than the plan's.
  std::uint32_t wanted = 0;
  for (char l : loads_) wanted += l != 0;
  if (found != wanted || loaded.routed != loaded.advanced) {
    stopRun(
        "flowDir.bin, flowAcc.bin, riverNum.bin: the topography rasters changed while the run "
        "was reading them");
  }
  loads_.clear();
  loads_.shrink_to_fit();
}

bool MpiShare::sweepsAll(const ReachStore& store, const RunParameters& params) {
  if (!planned_) {
    const Units units = findUnits(store, ranks_);
    const std::vector<BasinWork> work = unitWork(units, params);
    keepPlan(units, work, planBasins(work, ranks_), params);
  }
  for (const std::string& line : planLines_) sayLine(line);
  return ranks_ == 1;
}

void MpiShare::shareContinuation(bool& continued, ForcingGrid& forcingGrid, int lastDay) {
  int flag = continued ? 1 : 0;
  MPI_Bcast(&flag, 1, MPI_INT, 0, comm_);
  continued = flag != 0;
  if (!continued || ranks_ == 1) return;
  // Day 0 of the first month, as the state holds it (see io/restart_state.h).
  std::vector<float> days;
  for (const auto& row : forcingGrid) {
    for (const ROF& cell : row) days.insert(days.end(), cell.value[0], cell.value[0] + 24);
  }
  MPI_Bcast(days.data(), static_cast<int>(days.size()), MPI_FLOAT, 0, comm_);
  if (rank_ == 0) return;
  const float* from = days.data();
  for (auto& row : forcingGrid) {
    for (ROF& cell : row) {
      std::memcpy(cell.value[lastDay], from, 24 * sizeof(float));
      std::memcpy(cell.value[0], from, 24 * sizeof(float));
      from += 24;
    }
  }
}

void MpiShare::requireSameRead(const std::string& file,
                               const std::function<std::uint64_t()>& checksum) {
  std::uint64_t sum = 0;
  agreeAcross(comm_, [&] { sum = checksum(); });
  requireSameAcross(comm_, file, kOtherValues, sum);
}

void MpiShare::agree(const std::function<void()>& step) {
  agreeAcross(comm_, [&] {
    if (!heldFailure_.empty()) {
      const std::string line = heldFailure_;
      heldFailure_.clear();
      stopRun(line);
    }
    step();
  });
}

void MpiShare::agreeLater(const std::function<void()>& step) {
  if (!heldFailure_.empty()) return;
  try {
    step();
  } catch (const Refusal& refusal) {
    heldFailure_ = refusal.what();
  } catch (const std::bad_alloc&) {
    heldFailure_ = "Not enough memory to continue the run";
  }
}

void MpiShare::takeReaches(ReachStore& whole, ForcingGrid& forcingGrid,
                           const SweepSettings& settings) {
  // This rank's reaches in slot order: the order of its rows in a gather.
  const std::uint32_t advanced = static_cast<std::uint32_t>(ownerOf_.size());
  std::vector<std::uint32_t> rowOf(advanced, 0);
  std::uint32_t rows = 0;
  for (std::uint32_t slot = 0; slot < advanced; ++slot) {
    if (ownerOf_[slot] == rank_) rowOf[slot] = rows++;
  }
  // The slot in the whole store of each slot of `whole`: itself where the
  // whole store was loaded.
  const bool partial = !loadedSlot_.empty();
  auto wholeSlot = [&](std::uint32_t slot) { return partial ? loadedSlot_[slot] : slot; };
  std::vector<int> groupAt(lag_ + 1, -1);
  for (std::size_t u = 0; u < unitRank_.size(); ++u) {
    if (unitRank_[u] == rank_) groupAt[unitDepth_[u]] = 0;
  }
  for (int depth = 0; depth <= lag_; ++depth) {
    if (groupAt[depth] < 0) continue;
    groupAt[depth] = static_cast<int>(groups_.size());
    std::vector<char> keep(whole.advanced, 0);
    for (std::uint32_t slot = 0; slot < whole.advanced; ++slot) {
      const std::uint32_t w = wholeSlot(slot);
      keep[slot] = ownerOf_[w] == rank_ && unitDepth_[unitOf_[w]] == depth;
    }
    Group group;
    group.depth = depth;
    group.subset = advancedSubset(whole, keep);
    for (std::uint32_t& slot : group.subset.fullSlot) slot = wholeSlot(slot);
    for (std::uint32_t& slot : group.subset.standIn) slot = wholeSlot(slot);
    ReachStore& mine = group.subset.store;
    group.sweep = std::make_unique<DaySweep>(mine, settings);
    if (settings.kind == SchemeKind::Nonlinear) mine.dryWithdrawal.assign(mine.advanced, 0.0);
    // The sweep's threads take each reach's daily values, all rank 0 writes.
    mine.dayMean.assign(mine.advanced, 0.0f);
    mine.dayMax.assign(mine.advanced, 0.0f);
    for (std::uint32_t slot : group.subset.fullSlot) group.row.push_back(rowOf[slot]);
    groups_.push_back(std::move(group));
  }
  ringDays_ = groups_.empty() ? 1 : groups_.back().depth + 1;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const std::size_t n = groups_[g].subset.store.regulation.structures.size();
    for (std::size_t i = 0; i < n; ++i)
      structures_.emplace_back(static_cast<int>(g), static_cast<std::uint32_t>(i));
  }
  if (rank_ == 0) {
    const std::vector<RegulatedStructure>& all = whole.regulation.structures;
    wholeIndex_.assign(all.size(), 0);
    for (std::size_t i = 0; i < all.size(); ++i)
      wholeIndex_[all[i].listed] = static_cast<std::uint32_t>(i);
  }
  structureRing_.assign(static_cast<std::size_t>(ringDays_) * structures_.size() * kStructureValues,
                        0.0);
  {
    int mine = static_cast<int>(structures_.size());
    structuresOf_.assign(ranks_, 0);
    MPI_Gather(&mine, 1, MPI_INT, structuresOf_.data(), 1, MPI_INT, 0, comm_);
  }
  dayRing_.assign(static_cast<std::size_t>(ringDays_) * rows * kDailyValues, 0.0f);
  if (rank_ == 0) {
    slotsOf_.assign(ranks_, {});
    for (std::uint32_t slot = 0; slot < advanced; ++slot) slotsOf_[ownerOf_[slot]].push_back(slot);
    rowsReceived_.resize(
        static_cast<std::size_t>(*std::max_element(cellsOf_.begin(), cellsOf_.end())) *
        kDailyValues);
  }

  peers_.resize(ranks_);
  for (std::size_t u = 0; u < unitRank_.size(); ++u) {
    if (unitRank_[u] != rank_ || unitParent_[u] < 0) continue;
    const int g = groupAt[unitDepth_[u]];
    const std::vector<std::uint32_t>& full = groups_[g].subset.fullSlot;
    const auto at = std::lower_bound(full.begin(), full.end(), unitOutlet_[u]);
    peers_[unitRank_[unitParent_[u]]].out.push_back(
        {static_cast<int>(u), unitDepth_[u], g, static_cast<std::uint32_t>(at - full.begin())});
  }
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const StoreSubset& subset = groups_[g].subset;
    for (std::size_t j = 0; j < subset.standIn.size(); ++j) {
      const int unit = unitOf_[subset.standIn[j]];
      peers_[unitRank_[unit]].in.push_back({unit, unitDepth_[unit], static_cast<int>(g),
                                            subset.store.advanced + static_cast<std::uint32_t>(j)});
    }
  }
  for (Peer& peer : peers_) {
    std::sort(peer.in.begin(), peer.in.end(),
              [](const Link& a, const Link& b) { return a.unit < b.unit; });
    peer.sent.resize(peer.out.size() * kHoursInDay);
    peer.received.resize(peer.in.size() * kHoursInDay);
  }
  handOutStart(whole, forcingGrid);
  // Every structure's storage as rank 0 holds it: initial, or a saved state's.
  {
    std::vector<double> storage;
    if (rank_ == 0) {
      storage.resize(whole.regulation.structures.size());
      for (const RegulatedStructure& st : whole.regulation.structures)
        storage[st.listed] = st.storage;
    }
    unsigned long long n = storage.size();
    MPI_Bcast(&n, 1, MPI_UNSIGNED_LONG_LONG, 0, comm_);
    storage.resize(n);
    if (n > 0) MPI_Bcast(storage.data(), static_cast<int>(n), MPI_DOUBLE, 0, comm_);
    for (Group& group : groups_) {
      for (RegulatedStructure& st : group.subset.store.regulation.structures)
        st.storage = storage[st.listed];
    }
  }
  loadedSlot_.clear();
  loadedSlot_.shrink_to_fit();
  if (!writes()) {
    whole = ReachStore();
    return;
  }
  // What writing needs stays: the index grid, every routed cell's profile
  // and forcing cell (for the states) and each advanced reach's daily
  // values. The links were needed only to sweep; hours it never held.
  whole.dayMean.assign(whole.advanced, 0.0f);
  whole.dayMax.assign(whole.advanced, 0.0f);
  whole.upstream = std::vector<std::uint32_t>();
}

// Rank 0's profiles and forcing cells of every other rank's reaches, to
// that rank: the start of the first month, whether fresh or continued.
void MpiShare::handOutStart(const ReachStore& whole, ForcingGrid& forcingGrid) {
  const std::size_t nodes = static_cast<std::size_t>(spaceSteps_) + 1;
  std::vector<double> profiles;
  std::vector<std::int32_t> forcing;
  if (rank_ == 0) {
    for (int r = 1; r < ranks_; ++r) {
      profiles.clear();
      forcing.clear();
      for (std::uint32_t slot : slotsOf_[r]) {
        profiles.insert(profiles.end(), whole.profileOf(slot), whole.profileOf(slot) + nodes);
        const ROF* cell = whole.reaches[slot].forcing;
        forcing.push_back(cell != nullptr ? cell->row : -1);
        forcing.push_back(cell != nullptr ? cell->col : -1);
      }
      if (slotsOf_[r].empty()) continue;
      MPI_Send(profiles.data(), static_cast<int>(profiles.size()), MPI_DOUBLE, r, kStartTag, comm_);
      MPI_Send(forcing.data(), static_cast<int>(forcing.size()), MPI_INT, r, kStartTag, comm_);
    }
    return;
  }
  const std::size_t rows = static_cast<std::size_t>(cellsOf_[rank_]);
  if (rows == 0) return;
  profiles.resize(rows * nodes);
  forcing.resize(rows * 2);
  MPI_Recv(profiles.data(), static_cast<int>(profiles.size()), MPI_DOUBLE, 0, kStartTag, comm_,
           MPI_STATUS_IGNORE);
  MPI_Recv(forcing.data(), static_cast<int>(forcing.size()), MPI_INT, 0, kStartTag, comm_,
           MPI_STATUS_IGNORE);
  for (Group& group : groups_) {
    ReachStore& mine = group.subset.store;
    for (std::uint32_t i = 0; i < mine.advanced; ++i) {
      const std::size_t row = group.row[i];
      std::memcpy(mine.profileOf(i), profiles.data() + row * nodes, nodes * sizeof(double));
      const std::int32_t fr = forcing[2 * row], fc = forcing[2 * row + 1];
      mine.reaches[i].forcing = fr >= 0 ? &forcingGrid[fr][fc] : nullptr;
    }
  }
}

// The outflows of the unit outlets swept in this step, into the stand-ins
// that the next step reads. Every receive and send is posted, then all are
// completed here, while each partner is in this call too: a large message
// moves only while both ranks are inside MPI, so one left to finish later
// would hold its receiver until the sender's next MPI call.
void MpiShare::exchangeOutlets(int step, int days) {
  requests_.clear();
  for (int r = 0; r < ranks_; ++r) {
    Peer& peer = peers_[r];
    int count = 0;
    for (const Link& link : peer.in) count += active(link.depth, step, days);
    if (count == 0 || r == rank_) continue;
    requests_.emplace_back();
    MPI_Irecv(peer.received.data(), count * kHoursInDay, MPI_FLOAT, r, kOutletTag, comm_,
              &requests_.back());
  }
  for (int r = 0; r < ranks_; ++r) {
    Peer& peer = peers_[r];
    float* to = peer.sent.data();
    for (const Link& link : peer.out) {
      if (!active(link.depth, step, days)) continue;
      std::memcpy(to, groups_[link.group].subset.store.hoursOf(link.slot),
                  kHoursInDay * sizeof(float));
      to += kHoursInDay;
    }
    if (to == peer.sent.data() || r == rank_) continue;
    requests_.emplace_back();
    MPI_Isend(peer.sent.data(), static_cast<int>(to - peer.sent.data()), MPI_FLOAT, r, kOutletTag,
              comm_, &requests_.back());
  }
  MPI_Waitall(static_cast<int>(requests_.size()), requests_.data(), MPI_STATUSES_IGNORE);
  for (int r = 0; r < ranks_; ++r) {
    Peer& peer = peers_[r];
    // This rank's own outlets, packed above in the same order.
    const float* from = r == rank_ ? peer.sent.data() : peer.received.data();
    for (const Link& link : peer.in) {
      if (!active(link.depth, step, days)) continue;
      std::memcpy(groups_[link.group].subset.store.hoursOf(link.slot), from,
                  kHoursInDay * sizeof(float));
      from += kHoursInDay;
    }
  }
}

void MpiShare::sweepStep(ReachStore& whole, int step, int days) {
  const std::size_t rows = static_cast<std::size_t>(cellsOf_[rank_]);
  for (Group& group : groups_) {
    if (!active(group.depth, step, days)) continue;
    const int day = step - lag_ + group.depth;
    ReachStore& mine = group.subset.store;
    group.sweep->run(mine, day);
    float* const ring =
        dayRing_.data() + static_cast<std::size_t>(day % ringDays_) * rows * kDailyValues;
    for (std::uint32_t i = 0; i < mine.advanced; ++i) {
      ring[std::size_t(group.row[i]) * kDailyValues] = mine.dayMean[i];
      ring[std::size_t(group.row[i]) * kDailyValues + 1] = mine.dayMax[i];
    }
  }
  // The structures' day, kept until it is passed with the day's values.
  for (std::size_t k = 0; k < structures_.size(); ++k) {
    const Group& group = groups_[structures_[k].first];
    if (!active(group.depth, step, days)) continue;
    const int day = step - lag_ + group.depth;
    packStructureDay(group.subset.store.regulation.structures[structures_[k].second], day,
                     structureRing_.data() +
                         (static_cast<std::size_t>(day % ringDays_) * structures_.size() + k) *
                             kStructureValues);
  }
  exchangeOutlets(step, days);
  if (step - lag_ >= 1) passDay(whole, step - lag_);
}

// Every rank's daily values of the day to rank 0, into the whole store there.
void MpiShare::passDay(ReachStore& whole, int day) {
  const std::size_t rows = static_cast<std::size_t>(cellsOf_[rank_]);
  float* const ring =
      dayRing_.data() + static_cast<std::size_t>(day % ringDays_) * rows * kDailyValues;
  // Sent whole before the next step (see exchangeOutlets); rank 0 writes the
  // day while the others sweep on.
  const double* structureDay = structureRing_.data() + static_cast<std::size_t>(day % ringDays_) *
                                                           structures_.size() * kStructureValues;
  if (rank_ != 0) {
    if (rows > 0) {
      MPI_Send(ring, static_cast<int>(rows * kDailyValues), MPI_FLOAT, 0, kDayTag, comm_);
    }
    if (!structures_.empty()) {
      MPI_Send(structureDay, static_cast<int>(structures_.size() * kStructureValues), MPI_DOUBLE, 0,
               kStructureTag, comm_);
    }
    return;
  }
  for (int r = 0; r < ranks_; ++r) {
    const std::vector<std::uint32_t>& slots = slotsOf_[r];
    if (slots.empty()) continue;
    const float* from = ring;
    if (r != 0) {
      MPI_Recv(rowsReceived_.data(), static_cast<int>(slots.size() * kDailyValues), MPI_FLOAT, r,
               kDayTag, comm_, MPI_STATUS_IGNORE);
      from = rowsReceived_.data();
    }
    for (std::uint32_t slot : slots) {
      whole.dayMean[slot] = from[0];
      whole.dayMax[slot] = from[1];
      from += kDailyValues;
    }
  }
  // Then the structures' day, in the order the ranks sent it.
  for (std::size_t k = 0; k < structures_.size(); ++k) {
    unpackStructureDay(structureDay + k * kStructureValues, day, whole.regulation, wholeIndex_);
  }
  for (int r = 1; r < ranks_; ++r) {
    if (structuresOf_[r] == 0) continue;
    structuresReceived_.resize(static_cast<std::size_t>(structuresOf_[r]) * kStructureValues);
    MPI_Recv(structuresReceived_.data(), static_cast<int>(structuresReceived_.size()), MPI_DOUBLE,
             r, kStructureTag, comm_, MPI_STATUS_IGNORE);
    for (int k = 0; k < structuresOf_[r]; ++k) {
      unpackStructureDay(structuresReceived_.data() + k * kStructureValues, day, whole.regulation,
                         wholeIndex_);
    }
  }
}

void MpiShare::collectProfiles(ReachStore& whole) {
  const std::size_t nodes = static_cast<std::size_t>(spaceSteps_) + 1;
  profilesOut_.resize(static_cast<std::size_t>(cellsOf_[rank_]) * nodes);
  for (const Group& group : groups_) {
    const ReachStore& mine = group.subset.store;
    for (std::uint32_t i = 0; i < mine.advanced; ++i) {
      std::memcpy(profilesOut_.data() + group.row[i] * nodes, mine.profileOf(i),
                  nodes * sizeof(double));
    }
  }
  // Rank by rank into the whole store, as the days are: rank 0 holds one
  // rank's profiles at a time, not every rank's.
  if (rank_ != 0) {
    if (!profilesOut_.empty()) {
      MPI_Send(profilesOut_.data(), static_cast<int>(profilesOut_.size()), MPI_DOUBLE, 0,
               kProfileTag, comm_);
    }
    return;
  }
  for (int r = 0; r < ranks_; ++r) {
    const std::vector<std::uint32_t>& slots = slotsOf_[r];
    if (slots.empty()) continue;
    const double* from = profilesOut_.data();
    if (r != 0) {
      profilesReceived_.resize(slots.size() * nodes);
      MPI_Recv(profilesReceived_.data(), static_cast<int>(profilesReceived_.size()), MPI_DOUBLE, r,
               kProfileTag, comm_, MPI_STATUS_IGNORE);
      from = profilesReceived_.data();
    }
    for (std::uint32_t slot : slots) {
      std::memcpy(whole.profileOf(slot), from, nodes * sizeof(double));
      from += nodes;
    }
  }
}

void MpiShare::setMonthInputs(ReachStore& whole, const std::function<void(ReachStore&)>& inputs) {
  inputs(whole);
  for (Group& group : groups_) inputs(group.subset.store);
}

}  // namespace kinflow
