#!/usr/bin/env python3
"""Checks that README.md and docs/*.md match the tree.

This check fails when
  - a page names a folder or file of the tree that does not exist: a path
    that starts with a top-level folder of the tree ("agent/Renovo.cpp",
    "oracle/direct/", "scripts/dev"), anywhere in the text; a part written
    as a placeholder ("tests/<folder>/") or a pattern ("*OpenSslTest.cpp")
    must find something in its place;
  - a page names a suite list of scripts/dev (an array whose name ends in
    _SUITES, such as TSAN_SUITES) that scripts/dev does not define, or
    writes the list out beside its name, "TSAN_SUITES (rtl, net)", with
    other suites than scripts/dev holds;
  - a paragraph about ThreadSanitizer names two or more suites, or a count
    of suites, without naming the list of scripts/dev it means: a list
    written out there drifts from the one the command runs;
  - a suite list of scripts/dev names a suite that no CMakeLists.txt adds,
    or a filter of TSAN_FILTERS is for a suite TSAN_SUITES does not hold;
  - a page names a suite's program, "tests/<folder>/renovo_<suite>_tests",
    that misses where the tree puts one: a pattern (with placeholders; one
    name used twice stands for one folder, "/" written "_" in the program's
    name) must fit every suite renovo_add_tests adds, in the folder whose
    CMakeLists.txt adds it; a written-out path must fit one;
  - the drawing of the layers in docs/ARCHITECTURE.md (the indented block
    under "## Layers", one row a layer, lowest last) puts a folder on another
    row than its layer in cmake/CheckLayering.cmake, or two layers on a row.
Suites are the CTest tests the CMakeLists.txt files under tests/ add.

  check_docs.py ROOT        check the tree at ROOT
  check_docs.py --self-test check the checker on trees of its own
"""
import glob
import os
import re
import sys

import checkrun

# The top-level folders a path in a page may start with.
TOP = ("access", "agent", "bench", "cmake", "core", "docs", "fuzz", "net", "oracle",
       "platform", "rtl", "scripts", "testing", "tests", "tools", "typemap", ".ci")
PATH = re.compile(r"(?<![\w./<>*-])((?:%s)/[\w./<>*+-]*)" % "|".join(re.escape(t) for t in TOP))
SUITE_LIST = re.compile(r"\b([A-Z][A-Z0-9_]*_SUITES)\b(?:`)?(?:\s*\(([^)]*)\))?")
ARRAY = re.compile(r"^([A-Z][A-Z0-9_]*_SUITES)=\(([^)]*)\)", re.M)
FILTER_KEY = re.compile(r"^\s*\[([\w.-]+)\]=", re.M)
FILTERS = re.compile(r"^declare -A TSAN_FILTERS=\((.*?)^\)", re.M | re.S)
TEST_NAME = re.compile(r"\b(?:renovo_add_tests|add_test)\(\s*(?:NAME\s+)?([\w.-]+)")
COUNT_WORDS = r"(?:two|three|four|five|six|seven|eight|nine|ten|\d+)"
SUITE_COUNT = re.compile(r"\b%s\s+(?:\w+\s+)?(?:suites|targets)\b" % COUNT_WORDS, re.I)
SUITE_ADDED = re.compile(r"\brenovo_add_tests\(\s*([\w.-]+)")
SUITE_PROGRAM = re.compile(r"(?<![\w])tests/((?:<\w+>|[\w/])*?)/?renovo_((?:<\w+>|\w)+?)_tests\b")
PLACEHOLDER = re.compile(r"<(\w+)>")
LAYER = re.compile(r"^set\(LAYER_([\w/]+)\s+(\d+)\)", re.M)
DRAWN_FOLDER = re.compile(r"(?<![\w/])((?:[a-z]+/)+)(?=\s|$)")


def pages(root):
    found = [p for p in ["README.md"] if os.path.isfile(os.path.join(root, p))]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        found += sorted("docs/" + f for f in os.listdir(docs) if f.endswith(".md"))
    return found


def path_exists(root, path):
    """Whether a path of a page names something: placeholders (<...>) and
    patterns (*) must match at least one entry."""
    if path.endswith("/"):
        path = path[:-1]
    pattern = re.sub(r"<[^>]*>", "*", path)
    if "*" in pattern:
        return bool(glob.glob(os.path.join(root, pattern)))
    return os.path.exists(os.path.join(root, path))


def suites(root):
    names = set()
    for dirpath, _, files in os.walk(os.path.join(root, "tests")):
        if "node_modules" in dirpath:
            continue
        for f in files:
            if f == "CMakeLists.txt":
                with open(os.path.join(dirpath, f), encoding="utf-8") as src:
                    names.update(TEST_NAME.findall(src.read()))
    return names


def suite_places(root):
    """(suite, its folder under tests/) for each suite renovo_add_tests adds."""
    places = set()
    for dirpath, _, files in os.walk(os.path.join(root, "tests")):
        if "node_modules" in dirpath or "CMakeLists.txt" not in files:
            continue
        folder = os.path.relpath(dirpath, os.path.join(root, "tests")).replace(os.sep, "/")
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as src:
            for name in SUITE_ADDED.findall(src.read()):
                places.add((name, "" if folder == "." else folder))
    return places


def part_regex(part):
    """A part of a suite program's path as a regular expression whose groups
    are its placeholders, in order."""
    out, pos = "", 0
    for m in PLACEHOLDER.finditer(part):
        out += re.escape(part[pos:m.start()]) + r"([\w/]+)"
        pos = m.end()
    return out + re.escape(part[pos:])


def fits(folder_part, name_part, suite, folder):
    """Whether a suite added in folder fits a program path's two parts: a
    placeholder named twice takes one folder, with "/" as "_" in the name."""
    f = re.fullmatch(part_regex(folder_part), folder)
    n = re.fullmatch(part_regex(name_part), suite)
    if not f or not n:
        return False
    taken = {}
    for names, m in ((PLACEHOLDER.findall(folder_part), f), (PLACEHOLDER.findall(name_part), n)):
        for name, value in zip(names, m.groups()):
            value = value.replace("/", "_")
            if taken.setdefault(name, value) != value:
                return False
    return True


def check_suite_programs(page, text, places, faults):
    text = text.replace("&lt;", "<").replace("&gt;", ">")
    for m in SUITE_PROGRAM.finditer(text):
        folder_part, name_part = m.group(1), m.group(2)
        line = text.count("\n", 0, m.start()) + 1
        missed = sorted((s, f) for s, f in places if not fits(folder_part, name_part, s, f))
        if PLACEHOLDER.search(m.group(0)):
            for suite, folder in missed:
                faults.append("%s:%d: names %s, which misses suite %s (tests/%s/renovo_%s_tests)"
                              % (page, line, m.group(0), suite, folder, suite))
        elif len(missed) == len(places):
            faults.append("%s:%d: names %s, which is no suite's program" % (page, line, m.group(0)))


def check_layer_drawing(root, faults):
    page = os.path.join(root, "docs", "ARCHITECTURE.md")
    table = os.path.join(root, "cmake", "CheckLayering.cmake")
    if not os.path.isfile(page) or not os.path.isfile(table):
        return
    with open(table, encoding="utf-8") as src:
        layers = {f: int(n) for f, n in LAYER.findall(src.read())}
    with open(page, encoding="utf-8") as src:
        text = src.read()
    head = text.find("## Layers")
    if head < 0:
        return
    block = re.search(r"\n\n((?:    .*\n)+)", text[head:])
    if not block:
        return
    first = text.count("\n", 0, head + block.start(1)) + 1
    rows = []  # (line, the layers of the folders drawn on it)
    for i, row in enumerate(block.group(1).splitlines()):
        drawn = [f.rstrip("/") for f in DRAWN_FOLDER.findall(row)]
        drawn = [f for f in drawn if f in layers]
        if drawn:
            rows.append((first + i, drawn))
    for line, drawn in rows:
        if len({layers[f] for f in drawn}) > 1:
            faults.append("docs/ARCHITECTURE.md:%d: draws %s on one row; the layer table has "
                          "them on layers %s" % (line, ", ".join(drawn),
                                                 ", ".join(str(layers[f]) for f in drawn)))
    for (line, upper), (_, lower) in zip(rows, rows[1:]):
        if layers[upper[0]] <= layers[lower[0]]:
            faults.append("docs/ARCHITECTURE.md:%d: draws %s above %s; the layer table has "
                          "layer %d under layer %d" % (line, upper[0], lower[0],
                                                       layers[upper[0]], layers[lower[0]]))


def check(root):
    faults = []
    dev = os.path.join(root, "scripts", "dev")
    arrays = {}
    filtered = []
    if os.path.isfile(dev):
        with open(dev, encoding="utf-8") as src:
            script = src.read()
        arrays = {n: v.split() for n, v in ARRAY.findall(script)}
        for block in FILTERS.findall(script):
            filtered += FILTER_KEY.findall(block)
    known = suites(root)
    for name, listed in sorted(arrays.items()):
        for suite in listed:
            if suite not in known:
                faults.append("scripts/dev: %s names %s, which no CMakeLists.txt under tests/ "
                              "adds" % (name, suite))
    for suite in filtered:
        if suite not in arrays.get("TSAN_SUITES", []):
            faults.append("scripts/dev: TSAN_FILTERS has a filter for %s, which TSAN_SUITES "
                          "does not hold" % suite)
    named = 0
    places = suite_places(root)
    check_layer_drawing(root, faults)
    for page in pages(root):
        with open(os.path.join(root, page), encoding="utf-8") as src:
            text = src.read()
        check_suite_programs(page, text, places, faults)
        for m in PATH.finditer(text):
            named += 1
            path = m.group(1).rstrip(".,;:")
            if not path_exists(root, path):
                faults.append("%s:%d: names %s, which the tree does not have"
                              % (page, text.count("\n", 0, m.start()) + 1, path))
        line_of = lambda pos: text.count("\n", 0, pos) + 1
        for m in SUITE_LIST.finditer(text):
            name, written = m.group(1), m.group(2)
            if name not in arrays:
                faults.append("%s:%d: names %s, which scripts/dev does not define"
                              % (page, line_of(m.start()), name))
            elif written is not None:
                listed = re.findall(r"[\w.-]+", written)
                if listed != arrays[name]:
                    faults.append("%s:%d: writes %s as (%s); scripts/dev has (%s)"
                                  % (page, line_of(m.start()), name, " ".join(listed),
                                     " ".join(arrays[name])))
        pos = 0
        for para in re.split(r"\n\s*\n", text):
            start = text.index(para, pos)
            pos = start + len(para)
            if not re.search(r"ThreadSanitizer|\btsan\b", para) or SUITE_LIST.search(para):
                continue
            # Suites by name, or by their folder (oracle/direct for oracle_direct).
            words = set(re.findall(r"[\w/]+", para))
            words |= {w.replace("/", "_") for w in words}
            listed = sorted(words & known)
            if len(listed) >= 2 or SUITE_COUNT.search(para):
                faults.append("%s:%d: a paragraph about ThreadSanitizer lists suites (%s) "
                              "without naming the list of scripts/dev"
                              % (page, line_of(start), ", ".join(listed) or "a count"))
    return faults, "%d pages, %d paths named, %d suite lists" % (
        len(pages(root)), named, len(arrays))


def self_test():
    base = {
        "scripts/dev": "TSAN_SUITES=(rtl net)\n",
        "tests/CMakeLists.txt": "renovo_add_tests(rtl SOURCES A.cpp)\nadd_test(NAME net COMMAND x)\n",
        "agent/Renovo.cpp": "",
        "tests/rtl/ATest.cpp": "",
        "docs/TESTING.md": "The suites of `TSAN_SUITES` in scripts/dev run under ThreadSanitizer.\n",
        "README.md": "The agent: agent/Renovo.cpp; tests in `tests/<folder>/`, "
                     "such as tests/rtl/*Test.cpp.\n",
    }
    cases = [
        ("sound", {}, None),
        ("missing file", {"README.md": "See agent/Download.cpp.\n"},
         "names agent/Download.cpp, which the tree does not have"),
        ("missing folder", {"docs/X.md": "The provider is in `oracle/provider/`.\n"},
         "names oracle/provider/"),
        ("placeholder finds nothing", {"docs/X.md": "Corpora in fuzz/corpus/<target>.\n"},
         "names fuzz/corpus/<target>"),
        ("pattern finds nothing", {"docs/X.md": "Differential cases: tests/net/*SslTest.cpp.\n"},
         "names tests/net/*SslTest.cpp"),
        ("unknown list", {"docs/X.md": "Run `WIN_SUITES` under Wine.\n"},
         "names WIN_SUITES, which scripts/dev does not define"),
        ("list written otherwise", {"docs/X.md": "ThreadSanitizer runs `TSAN_SUITES` (rtl net "
                                                 "oracle_direct).\n"},
         "writes TSAN_SUITES as (rtl net oracle_direct); scripts/dev has (rtl net)"),
        ("list written out", {"docs/X.md": "Under ThreadSanitizer: `rtl` and `net`.\n"},
         "lists suites (net, rtl) without naming the list"),
        ("count of suites", {"docs/X.md": "tsan builds the three threaded suites.\n"},
         "lists suites (a count) without naming the list"),
        ("list in words", {"docs/X.md": "ThreadSanitizer builds the rtl and net suites.\n"},
         "lists suites (net, rtl) without naming the list"),
        ("unknown suite in the list", {"scripts/dev": "TSAN_SUITES=(rtl net\n  core)\n"},
         "TSAN_SUITES names core, which no CMakeLists.txt under tests/ adds"),
        ("filter of a suite not in the list",
         {"scripts/dev": "TSAN_SUITES=(rtl)\ndeclare -A TSAN_FILTERS=(\n  [net]=\"A.*\"\n)\n"},
         "TSAN_FILTERS has a filter for net, which TSAN_SUITES does not hold"),
    ]
    suites_in_folders = {
        "tests/CMakeLists.txt": "add_test(NAME net COMMAND x)\n",
        "tests/rtl/CMakeLists.txt": "renovo_add_tests(rtl SOURCES A.cpp)\n",
        "tests/agent/CMakeLists.txt": "renovo_add_tests(agent SOURCES A.cpp)\n"
                                      "renovo_add_tests(agent_oracle SOURCES B.cpp)\n",
        "tests/oracle/client/CMakeLists.txt": "renovo_add_tests(oracle_client SOURCES A.cpp)\n",
    }
    program = lambda where: dict(suites_in_folders, **{"docs/X.md": "A suite: build/%s.\n" % where})
    cases += [
        ("suite programs by pattern and by name",
         program("tests/<folder>/renovo_<suite>_tests, build/tests/oracle/client/"
                 "renovo_oracle_client_tests"), None),
        ("suite program pattern misses a suite", program("tests/<folder>/renovo_<folder>_tests"),
         "misses suite agent_oracle (tests/agent/renovo_agent_oracle_tests)"),
        ("suite program pattern in a table",
         program("tests/&lt;folder&gt;/renovo_&lt;folder&gt;_tests"), "misses suite agent_oracle"),
        ("no such suite program", program("tests/agent/renovo_agent_uni_tests"),
         "names tests/agent/renovo_agent_uni_tests, which is no suite's program"),
    ]
    layered = {
        "cmake/CheckLayering.cmake": "set(LAYER_rtl 1)\nset(LAYER_typemap 3)\n"
                                     "set(LAYER_net 3)\nset(LAYER_access 4)\nset(LAYER_tools 5)\n",
        "rtl/A.h": "", "typemap/A.h": "", "net/A.h": "", "access/A.h": "", "tools/A.h": "",
    }
    drawing = lambda rows: dict(layered, **{"docs/ARCHITECTURE.md": "## Layers\n\nEach folder "
                                            "is a library.\n\n" + rows + "\n- Rules.\n"})
    cases += [
        ("layers drawn as the table has them",
         drawing("    tools/    scripts\n    access/   lower layer\n"
                 "    typemap/  converters       net/\n    rtl/      runtime\n"), None),
        ("a folder drawn on another layer's row",
         drawing("    access/   lower layer      tools/\n    net/\n    rtl/\n"),
         "draws access, tools on one row; the layer table has them on layers 4, 5"),
        ("layers drawn out of order",
         drawing("    access/   lower layer\n    tools/\n    net/\n    rtl/\n"),
         "draws access above tools; the layer table has layer 4 under layer 5"),
    ]
    return checkrun.self_test("docs", check, base, cases)


if __name__ == "__main__":
    sys.exit(checkrun.main(__doc__, "docs", check, self_test))
