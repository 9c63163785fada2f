// Routing levels: the distinct positive flow-accumulation values, ascending.
#pragma once
#include <vector>

#include "cell/Cell.h"

int makeBasinList(int nRow, int nCol, const CellGrid& cellGrid, std::vector<int>& basinList);
