# Sourced by the bench scripts: what they read from GNU time's -v report, and
# the memory model of docs/engine.md ("Memory model"), in one place.

# The wall clock, printed by GNU time as [h:]m:ss.ss, in seconds.
wall_seconds() {
  sed -n 's/.*Elapsed (wall clock) time.*: //p' "$1" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.3f", s }'
}
cpu_seconds() { awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.3f", s }' "$1"; }
peak_kib() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }

# model_bytes CELLS ROUTED ADVANCED SPACE_STEPS FORCING_CELLS prints three
# byte counts: the store, the forcing grid, and the target for the peak.
# The store: 4 B per grid cell; per routed cell a 48 B record and
# spaceSteps + 1 doubles; per advanced cell 24 floats of the day, a 4 B
# upstream link, a 4 B day stamp, a 1 B stamped flag, the 4 B reach of
# another unit it feeds, at most one 4 B level boundary, the day's mean and
# maximum (8 B), the sweep's second day of hours, mean and maximum (104 B),
# and the sweep plan's 4 B and 8 B per group of 16. The forcing grid: 32 days x 24 floats and 16 B per
# forcing cell.
model_bytes() {
  awk -v c="$1" -v r="$2" -v a="$3" -v n="$4" -v f="$5" \
    'BEGIN { printf "%.0f %.0f %.0f\n", 4*c + r*(48 + 8*(n+1)) + a*(96 + 17 + 8 + 104 + 4.5),
                                        f*(32*24*4 + 16), 64*1048576 + 320*r + 16*c }'
}
