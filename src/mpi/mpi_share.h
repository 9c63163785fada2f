// A run's units shared out among the ranks of an MPI job: whole basins, and
// the basins too large for one rank cut at confluences into units (see
// order/basin_units.h). Each rank sweeps its units; rank 0 gathers every
// day's daily mean and maximum of each reach and every month's profiles and
// writes the files and states; a
// failure in any rank stops every rank with the failing rank's line.
//
// The units of a rank that lie at one depth share a store, where a
// tributary unit's outlet is a stand-in (engine/store_subset.h). The sweep
// is a pipeline: at step t a unit of depth k sweeps day t - D + k, D the
// deepest unit's depth, so a tributary is one day ahead of its parent; after
// each step a rank exchanges the day's 24 hourly outflows of each unit
// outlet with the ranks of the parent units, which fill the stand-ins for the
// next step, and hands its rows of day t - D to rank 0, which writes that day
// while the others sweep the next step. A month of N days takes N + D steps.
// Within a step a rank waits only for the ranks it exchanges with and for
// rank 0 to take its rows; every wait is on something of the same or an
// earlier step, so no rank waits on another that waits on it. Failures are
// agreed on at the month's end.
#pragma once
#include <mpi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/reach_store_builder.h"
#include "engine/store_subset.h"
#include "order/basin_plan.h"
#include "run/basins.h"
#include "base/console.h"
#include "run/cell_share.h"

namespace kinflow {

// A refusal every rank of the job throws together, so that every rank can
// end alike. Any other refusal or failure leaves one rank alone and so ends
// the whole job (see main).
class AgreedRefusal : public Refusal {
 public:
  using Refusal::Refusal;
};
[[noreturn]] void stopEveryRank(const std::string& line);

// Runs a step on every rank of comm. When it refuses on any rank, every rank
// throws the refusal of the lowest such rank; no rank is left waiting.
void agreeAcross(MPI_Comm comm, const std::function<void()>& step);

class MpiShare : public CellShare {
 public:
  explicit MpiShare(MPI_Comm comm);
  ~MpiShare() override;

  // Plans the units from the network, before any reach is loaded. Without
  // it (or when the network's levels are unsound) sweepsAll plans from the
  // whole store.
  void plan(const StoreNetwork& network, const RunParameters& params);
  // Whether this rank loads every routed cell: rank 0, which writes, or any
  // rank of an unplanned run. Otherwise it loads the cells loads() accepts.
  bool loadsAll() const { return rank_ == 0 || !planned_ || ranks_ == 1; }
  // Whether the reaches are shared out over several ranks by a plan.
  bool sharesOut() const { return planned_ && ranks_ > 1; }
  // Whether the routed cell at this grid position is one of this rank's
  // reaches, or an outlet of another rank's unit that feeds one of them.
  bool loads(const StoreNetwork& network, std::int64_t position) const;
  // After loading those cells: where each of them lies in the whole store.
  void placeLoaded(const ReachStore& loaded, const StoreNetwork& network);

  // Prints the plan's lines (rank 0) and keeps this rank's units.
  bool sweepsAll(const ReachStore& store, const RunParameters& params) override;
  void agree(const std::function<void()>& step) override;
  void agreeLater(const std::function<void()>& step) override;
  void shareContinuation(bool& continued, ForcingGrid& forcingGrid, int lastDay) override;
  void requireSameRead(const std::string& file,
                       const std::function<std::uint64_t()>& checksum) override;
  void takeReaches(ReachStore& whole, ForcingGrid& forcingGrid,
                   const SweepSettings& settings) override;
  int lag() const override { return lag_; }
  void sweepStep(ReachStore& whole, int step, int days) override;
  void collectProfiles(ReachStore& whole) override;
  void setMonthInputs(ReachStore& whole, const std::function<void(ReachStore&)>& inputs) override;
  bool writes() const override { return rank_ == 0; }

 private:
  // This rank's units of one depth.
  struct Group {
    int depth = 0;
    StoreSubset subset;
    std::unique_ptr<DaySweep> sweep;
    std::vector<std::uint32_t> row;  // per slot of the subset: its row among this rank's reaches
  };
  // A unit outlet feeding a stand-in: on the sending rank, the outlet's group
  // and slot; on the receiving rank, the stand-in's group and slot.
  struct Link {
    int unit;   // the tributary unit
    int depth;  // its depth
    int group;
    std::uint32_t slot;
  };
  // Per other rank (and this one), the links to or from it, by unit.
  struct Peer {
    std::vector<Link> out, in;
    std::vector<float> sent, received;
  };

  bool active(int depth, int step, int days) const {
    const int day = step - lag_ + depth;
    return day >= 1 && day <= days;
  }
  void keepPlan(const Units& units, const std::vector<BasinWork>& work, const BasinPlan& plan,
                const RunParameters& params);
  void handOutStart(const ReachStore& whole, ForcingGrid& forcingGrid);
  void exchangeOutlets(int step, int days);
  void passDay(ReachStore& whole, int day);

  MPI_Comm comm_;
  int rank_ = 0;
  int ranks_ = 1;
  int lag_ = 0;
  int spaceSteps_ = 0;
  bool planned_ = false;
  std::vector<std::string> planLines_;
  std::vector<char> loads_;                // per advanced slot of the whole store: loaded here
  std::vector<std::uint32_t> loadedSlot_;  // per advanced slot loaded here: its whole-store slot
  std::vector<int> unitOf_;                // per advanced slot of the whole store
  std::vector<int> unitRank_;              // per unit
  std::vector<int> unitDepth_;             // per unit
  std::vector<int> unitParent_;            // per unit
  std::vector<std::uint32_t> unitOutlet_;  // per unit: its outlet slot in the whole store
  std::vector<int> ownerOf_;               // per advanced slot of the whole store: its rank
  std::vector<long long> cellsOf_;         // per rank: its advanced reaches
  std::vector<Group> groups_;
  std::vector<Peer> peers_;                          // per rank
  std::vector<float> dayRing_;                       // ringDays_ days of this rank's rows
  int ringDays_ = 1;                                 // the deepest group's depth + 1
  std::vector<MPI_Request> requests_;                // a step's exchange of outflows
  std::vector<std::vector<std::uint32_t>> slotsOf_;  // rank 0: per rank, its slots in order
  std::vector<float> rowsReceived_;                  // rank 0: one rank's daily values of a day
  std::string heldFailure_;                          // a day's failure held until the next agree
  std::vector<double> profilesOut_;
  std::vector<double> profilesReceived_;  // rank 0: one rank's profiles at a month's end
  // The structures this rank sweeps: (group, index in its subset's list).
  std::vector<std::pair<int, std::uint32_t>> structures_;
  std::vector<double> structureRing_;  // ringDays_ days of their hours, kStructureValues each
  std::vector<int> structuresOf_;      // rank 0: per rank, how many it sweeps
  std::vector<double> structuresReceived_;
  std::vector<std::uint32_t>
      wholeIndex_;  // rank 0: per structure of the file, its index in the whole list
};

}  // namespace kinflow
