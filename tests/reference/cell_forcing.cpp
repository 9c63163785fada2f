// The record's forcing cell.
#include "forcing/ROF.h"
#include "reference/Cell.h"

namespace kinflow {

void Cell::setROFCell(ForcingGrid& forcingGrid, int inRow, int inCol) {
  // Without an eligible cell the link stays as it was.
  if (const ROF* nearest = nearestForcingCell(latSec, lonSec, forcingGrid, inRow, inCol)) {
    forcing = const_cast<ROF*>(nearest);
  }
}

}  // namespace kinflow
