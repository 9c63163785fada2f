"""A small bucket model on kinflow's forcing grid: each cell holds water up
to a capacity; rain fills it, a share of what it holds drains each hour and
what overflows runs off at once. Its runoff (mm/h) is what kinflow routes."""

import numpy as np


class Bucket:
    def __init__(self, rows, cols, capacity=5.0, drain=0.05):
        self.capacity = capacity  # mm
        self.drain = drain        # share of the store leaving per hour
        self.store = np.zeros((rows, cols))  # mm

    def day(self, rain):
        """One day: rain (24, rows, cols) in mm/h to runoff of the same shape,
        as float32 (kinflow's forcing type)."""
        runoff = np.empty(rain.shape)
        for h in range(rain.shape[0]):
            self.store += rain[h]
            overflow = np.maximum(self.store - self.capacity, 0.0)
            self.store -= overflow
            drained = self.drain * self.store
            self.store -= drained
            runoff[h] = overflow + drained
        return runoff.astype(np.float32)
