#!/usr/bin/env python3
"""Checks the rooms of the source tree against the build's target graph.

  check-rooms.py links    BUILD/rooms.txt SOURCE_DIR
  check-rooms.py includes BUILD/rooms.txt SOURCE_DIR

rooms.txt (written by cmake/KinflowRooms.cmake) lists the tiers, bottom
first, and every target of a room with what it links. `links`: every folder
of src/ and tools/ is a room with a tier; a room's targets link only rooms of
a lower tier, never the umbrella kinflow_core nor the tests' Cell record; the
graph of the rooms' targets has no cycle; a companion tool links nothing of
src/ above src/case. `includes`: a file of a room includes a header of src/
only from its own room or from a room below it that its targets link,
directly or through others; the fuzzers only from src/case and below; no file of src/, tools/ or
fuzz/ includes the tests' reference record. One line per fault, exit 1.
"""
import os
import re
import sys

TOOLS_CEILING = "src/case"  # the highest room of src/ a companion tool may link
TEST_ONLY = {"kinflow_core", "kinflow_reference"}


def read_rooms(path):
    tiers, targets = {}, {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "tier":
                for room in words[2:]:
                    tiers[room] = int(words[1])
            elif words[0] == "target":
                targets[words[2]] = (words[1], words[3:])
    return tiers, targets


def folders(source, top):
    base = os.path.join(source, top)
    if not os.path.isdir(base):
        return []
    return sorted(f"{top}/{d}" for d in os.listdir(base)
                  if os.path.isdir(os.path.join(base, d)))


def check_links(tiers, targets, source):
    faults = []
    for room in folders(source, "src") + folders(source, "tools"):
        if room not in tiers:
            faults.append(f"{room}: a folder with no tier; give it one in cmake/KinflowRooms.cmake")
    built = {room for room, _ in targets.values()}
    for room in tiers:
        if os.path.isdir(os.path.join(source, room)) and room not in built and \
                not room.startswith("tools/") and room != "src/mpi":
            faults.append(f"{room}: a room with no target; build it with kinflow_room()")
    for target, (room, links) in sorted(targets.items()):
        if room not in tiers:
            continue
        for link in links:
            if link in TEST_ONLY:
                faults.append(f"{target} ({room}) links {link}, which only tests and benchmarks link")
                continue
            if link not in targets:
                continue  # a system library
            other = targets[link][0]
            if other == room or other not in tiers:
                continue
            if tiers[other] >= tiers[room]:
                faults.append(f"{target} ({room}, tier {tiers[room]}) links {link} ({other}, tier "
                              f"{tiers[other]}): a room links only rooms below it")
            elif room.startswith("tools/") and other.startswith("src/") and \
                    tiers[other] > tiers[TOOLS_CEILING]:
                faults.append(f"{target} ({room}) links {link} ({other}): the tools reach the "
                              f"simulator through {TOOLS_CEILING} and below")
    # Tiers order the rooms; a cycle could still close inside one room.
    state = {}

    def visit(target, path):
        state[target] = 1
        for link in targets[target][1]:
            if link not in targets:
                continue
            if state.get(link) == 1:
                cycle = path[path.index(link):] + [link]
                faults.append("cycle: " + " -> ".join(cycle))
            elif link not in state:
                visit(link, path + [link])
        state[target] = 2

    for target in sorted(targets):
        if target not in state:
            visit(target, [target])
    return faults


INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')


def reachable(room, targets):
    seen, todo = set(), [t for t, (r, _) in targets.items() if r == room]
    while todo:
        t = todo.pop()
        if t in seen:
            continue
        seen.add(t)
        todo.extend(l for l in targets[t][1] if l in targets)
    return {targets[t][0] for t in seen}


def source_files(folder):
    for dirpath, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith((".h", ".cpp", ".in")):
                yield os.path.join(dirpath, name)


def check_includes(tiers, targets, source):
    faults = []
    src_rooms = {r.split("/")[1] for r in tiers if r.startswith("src/")}
    rooms = [r for r in tiers if os.path.isdir(os.path.join(source, r))]
    if os.path.isdir(os.path.join(source, "fuzz")):
        rooms.append("fuzz")
    for room in rooms:
        if room == "fuzz":
            allowed = {r for r in tiers if r.startswith("src/") and tiers[r] <= tiers[TOOLS_CEILING]}
        elif not any(r == room for r, _ in targets.values()):
            continue  # not built here: its libraries are missing
        else:
            allowed = {r for r in reachable(room, targets)
                       if r in tiers and tiers[r] < tiers[room]} | {room}
        for path in source_files(os.path.join(source, room)):
            rel = os.path.relpath(path, source)
            with open(path, errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    folder = m.group(1)
                    if folder == "reference":
                        faults.append(f"{rel}:{number}: includes the tests' reference record")
                    elif folder in src_rooms and f"src/{folder}" not in allowed:
                        faults.append(f"{rel}:{number}: includes {folder}/, not a room below {room} "
                                      "that its targets link")
    return faults


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("links", "includes"):
        print(__doc__.strip().splitlines()[2])
        return 2
    tiers, targets = read_rooms(sys.argv[2])
    check = check_links if sys.argv[1] == "links" else check_includes
    faults = check(tiers, targets, sys.argv[3])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
