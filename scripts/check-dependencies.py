#!/usr/bin/env python3
"""Fails when the build or a test needs a package scripts/dependencies.txt lacks.

Two checks, one line for each fault:
- every find_package, find_program, find_path and find_library of the CMake
  files has a probe in the list, so that the configure step names its package;
- every program that the tests, the scripts and the benchmarks start, found on
  this machine, comes from a package every Debian has (Essential or of
  priority required, as in debootstrap's minbase) or from one the list
  installs, itself or as what a listed package depends on.
Usage: check-dependencies.py SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys

root = sys.argv[1] if len(sys.argv) > 1 else "."
faults = []


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# The list: package -> probes.
declared = {}
for line in read(os.path.join(root, "scripts/dependencies.txt")).splitlines():
    if not line.strip() or line.startswith("#"):
        continue
    fields = line.split()
    declared[fields[0]] = set() if fields[2] == "-" else set(fields[2].split(","))
probes = set().union(*declared.values())
packages = {p.split(":")[1] for p in probes if p.startswith("package:")}

# The CMake files' searches.
cmake_files = [os.path.join(root, "CMakeLists.txt")]
for pattern in ("**/CMakeLists.txt", "**/*.cmake"):
    cmake_files += glob.glob(os.path.join(root, pattern), recursive=True)
cmake_files = sorted({f for f in cmake_files if not os.path.relpath(f, root).startswith("build")
                      and not f.endswith("cmake/dependencies.cmake")})
for path in cmake_files:
    text = re.sub(r"#[^\n]*", "", read(path))
    name = os.path.relpath(path, root)
    for kind, args in re.findall(r"\bfind_(package|program|path|library)\s*\(([^)]*)\)", text):
        words = args.split()
        if kind == "package":
            if words[0] not in packages:
                faults.append(f"{name}: find_package({words[0]}) has no package:{words[0]} probe in scripts/dependencies.txt")
            continue
        if len(words) < 2 or words[1].startswith("${"):
            continue
        target = words[2] if words[1] == "NAMES" else words[1]
        wanted = {"program": "program:", "path": "header:", "library": "library:"}[kind] + target
        if wanted not in probes:
            faults.append(f"{name}: find_{kind}({' '.join(words[:2])}) has no {wanted} probe in scripts/dependencies.txt")

    for target in re.findall(r"\b([A-Za-z0-9_]+::[A-Za-z0-9_]+)\b", text):
        if f"target:{target}" not in probes:
            faults.append(f"{name}: links {target}, which has no target:{target} probe in scripts/dependencies.txt")

# The programs started: the first word of each shell command in the scripts,
# the benchmarks and the tutorial run, and in the tests' string literals (the
# commands they give the shell); the programs Python starts.
def shell_commands(text, with_arguments=False):
    for command in re.split(r"&&|\|\||[|;`\n(]|\$\(|\bthen\b|\bdo\b|\belse\b", text):
        words = [w for w in command.split() if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", w)]
        while words and words[0] in ("!", "if", "while", "until", "exec", "time", "command", "env", "{"):
            words = words[1:]
        # In a test's string, a command is a word and its arguments: an
        # option, a quoted path, a variable or a number (not a sentence).
        if words and (not with_arguments or len(words) > 1 and re.match(r"[-'\"/$0-9]", words[1])):
            yield words[0].strip("'\"")


def shell_text(text):
    """A script without its comments, here-documents and single-quoted strings (awk, sed)."""
    text = re.sub(r"(?m)^\s*#[^\n]*|\s#[^\n]*", "", text)
    text = re.sub(r"<<-?\s*['\"]?(\w+)['\"]?([^\n]*)\n.*?\n\s*\1\n", r"\2\n", text, flags=re.S)
    return re.sub(r"'[^']*'", "''", text)


def sources(*patterns):
    for pattern in patterns:
        yield from sorted(glob.glob(os.path.join(root, pattern), recursive=True))


started = {}
# fresh-machine-check.sh runs on the machine that makes the fresh one, and
# names what it lacks there itself.
for path in sources("scripts/*.sh", "bench/*.sh", ".ci/run", "tests/**/*.sh"):
    if path.endswith("fresh-machine-check.sh"):
        continue
    for word in shell_commands(shell_text(read(path))):
        started.setdefault(word, os.path.relpath(path, root))
tutorial = read(os.path.join(root, "docs/tutorial.md"))
for block in re.findall(r"^```sh\n(.*?)^```", tutorial, re.S | re.M):
    for word in shell_commands(block):
        started.setdefault(word, "docs/tutorial.md")
for path in sources("tests/**/*.cpp", "tests/**/*.h"):
    for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', read(path)):
        for word in shell_commands(literal.replace('\\"', '"'), with_arguments=True):
            started.setdefault(word, os.path.relpath(path, root))
for path in sources("scripts/*.py", "docs/tutorial/*.py", "fuzz/*.py", "tests/**/*.py"):
    for word in re.findall(r"""(?:subprocess\.\w+\(\s*\[|shutil\.which\()\s*["']([^"']+)["']""", read(path)):
        started.setdefault(word, os.path.relpath(path, root))

if shutil.which("dpkg-query") is None:
    print("check-dependencies: no dpkg-query here; the programs started are not checked")
else:
    # Installed packages: priority, Essential, what each depends on and provides.
    status = subprocess.run(["dpkg-query", "-W", "-f",
                             "${Package}\t${Priority}\t${Essential}\t${Pre-Depends}, ${Depends}\t${Provides}\n"],
                            capture_output=True, text=True, check=True).stdout
    base, depends, providers = set(), {}, {}
    for row in status.splitlines():
        package, priority, essential, deps, provides = (row.split("\t") + [""] * 5)[:5]
        if priority == "required" or essential == "yes":
            base.add(package)
        depends[package] = [alt.split()[0].split(":")[0] for group in deps.split(",") for alt in group.split("|")
                            if alt.strip()]
        for p in provides.split(","):
            if p.strip():
                providers.setdefault(p.split()[0], []).append(package)
    installed = set()
    todo = list(declared)
    while todo:
        package = todo.pop()
        if package in installed:
            continue
        installed.add(package)
        for dep in depends.get(package, []):
            todo += [dep] + providers.get(dep, [])

    programs = {}
    for word, where in sorted(started.items()):
        if "/" in word and not word.startswith("/usr/"):
            continue  # a program of the build or of the tree
        found = shutil.which(word)
        if found and os.path.realpath(found).startswith("/usr/"):
            programs[word] = (where, {found, os.path.realpath(found), found.replace("/usr/bin/", "/bin/")})
    paths = sorted(set().union(*(p for _, p in programs.values()))) if programs else []
    out = subprocess.run(["dpkg-query", "-S"] + paths, capture_output=True, text=True).stdout
    owner = {}
    for line in out.splitlines():
        if ": " in line and not line.startswith("diversion"):
            names, path = line.rsplit(": ", 1)
            owner.setdefault(path, set()).update(n.strip().split(":")[0] for n in names.split(","))
    for word, (where, candidates) in programs.items():
        owners = set().union(*(owner.get(p, set()) for p in candidates))
        if owners and not owners & (base | installed):
            faults.append(f"{where}: starts {word}, of Debian package {', '.join(sorted(owners))}, "
                          "which scripts/dependencies.txt does not install")

for fault in dict.fromkeys(faults):
    print(fault)
if faults:
    sys.exit(1)
print(f"check-dependencies: {len(declared)} packages declared; every search of the CMake files has its probe, "
      f"every program started is installed by them")
