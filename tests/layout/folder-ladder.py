#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when folders include each other in a loop. At every level of the tree
# (the top-level folders, then the folders inside each of them) the includes
# between sibling folders must form a ladder, so that each folder can be read
# and tested with only the ones below it.
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
# Tests, fuzz targets and benchmarks sit above everything and may reach anywhere.
OUTSIDE = {"tests", "fuzz", "bench", "packaging", "samples", "doc", "cmake"}
SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(folder):
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames[:] = [d for d in dirnames if not d.startswith(".")]
        for name in filenames:
            if SOURCE.search(name):
                yield os.path.join(dirpath, name)


def includes(path):
    with open(path, errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                yield m.group(1)


def loops(graph):
    """Strongly connected sets of more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def check_level(parent, prefix, failures):
    """prefix: the include path of parent ("" at the top, "app/" inside app)."""
    children = sorted(
        d for d in os.listdir(parent)
        if os.path.isdir(os.path.join(parent, d)) and not d.startswith((".", "build"))
        and not (prefix == "" and d in OUTSIDE))
    if not children:
        return
    graph = {c: set() for c in children}
    why = {}
    for child in children:
        for path in source_files(os.path.join(parent, child)):
            for inc in includes(path):
                if not inc.startswith(prefix):
                    continue
                target = inc[len(prefix):].split("/")[0]
                if target in graph and target != child and "/" in inc[len(prefix):]:
                    graph[child].add(target)
                    why.setdefault((child, target), os.path.relpath(path, ROOT) + " includes " + inc)
    for group in loops(graph):
        lines = [f"  {a} -> {b}: {why[(a, b)]}" for a in group for b in group if (a, b) in why]
        failures.append(f"folders in {prefix or './'} include each other: {', '.join(group)}\n" +
                        "\n".join(lines))
    for child in children:
        check_level(os.path.join(parent, child), prefix + child + "/", failures)


failures = []
check_level(ROOT, "", failures)
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
