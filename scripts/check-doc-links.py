#!/usr/bin/env python3
"""Checks that every relative link in README.md and docs/*.md resolves: the file
exists and, where the link names an anchor, the target holds a heading whose
GitHub-style anchor is that name. Prints one line per broken link; exit 1 if any."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
pages = [os.path.join(root, "README.md")]
docs = os.path.join(root, "docs")
for dirpath, _, files in os.walk(docs):
    pages += [os.path.join(dirpath, f) for f in sorted(files) if f.endswith(".md")]

link = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
fence = re.compile(r"^\s*(```|~~~)")


def anchors(path):
    """The anchors GitHub gives the headings of a Markdown file."""
    seen = {}
    out = set()
    inside = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if fence.match(line):
                inside = not inside
                continue
            if inside:
                continue
            m = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
            if not m:
                continue
            text = re.sub(r"`|\*|_{2,}|\[|\]\([^)]*\)", "", m.group(2)).strip().lower()
            slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
            n = seen.get(slug, 0)
            seen[slug] = n + 1
            out.add(slug if n == 0 else f"{slug}-{n}")
    return out


def links(path):
    inside = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if fence.match(line):
                inside = not inside
                continue
            if inside:
                continue
            for m in link.finditer(re.sub(r"`[^`]*`", "", line)):
                yield number, m.group(1)


broken = 0
for page in pages:
    for number, target in links(page):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target):  # http:, mailto: ... not ours to check
            continue
        file_part, _, anchor = target.partition("#")
        dest = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) if file_part else page
        where = f"{os.path.relpath(page, root)}:{number}: {target}"
        if not os.path.exists(dest):
            print(f"{where}: no such file")
            broken += 1
        elif anchor and dest.endswith(".md") and anchor not in anchors(dest):
            print(f"{where}: no heading with that anchor")
            broken += 1
print(f"{len(pages)} pages checked, {broken} broken links")
sys.exit(1 if broken else 0)
