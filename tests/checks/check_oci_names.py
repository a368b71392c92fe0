#!/usr/bin/env python3
"""Checks that the Direct layer and its tests name the numbers of the Oracle
Call Interface instead of writing them.

The numbers (handle and descriptor types, attributes, modes and flags, data
types, type codes, describe kinds) are named once, in
oracle/client/OCIConstants.h. In oracle/direct/ and tests/oracle/direct/ this
check fails when
  - a call of an entry of the call table (the parameter names come from
    oracle/client/OCIEntries.h) writes an integer where the entry takes one
    of those numbers: a handle type, attribute, mode, flag, orientation,
    syntax, credential, duration, pin or lock option, data type or type code
    (OCIAttrSet1(Svc, 3, Srv, 0, 6, Err) instead of
    OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Srv, 0, OCI_ATTR_SERVER, Err));
  - the layer's own code compares, switches on or assigns such a number
    written as an integer: a parameter of those kinds (attrtype, mode,
    objtyp ...) or a field that holds one (Kind, ObjectKind, TypeCode ...)
    against a literal ("case 24:" in a switch on attrtype, "mode & 2").
The index that OCIStmtGetNextResult takes in its mode is no mode, and sizes,
positions and counts are no such numbers: they are not checked.

  check_oci_names.py ROOT        check the tree at ROOT
  check_oci_names.py --self-test check the checker on trees of its own
"""
import os
import re
import sys

import checkrun

SCOPE = ("oracle/direct/", "tests/oracle/direct/")
ENTRIES = "oracle/client/OCIEntries.h"

# Parameters of the entries that take a named number.
NAMED_PARAMS = {
    "trghndltyp", "type", "htype", "hndltype", "attrtype", "mode", "flags", "credt",
    "language", "orientation", "objptr_typ", "info_level", "objtyp", "pin_option",
    "lock_option", "get_option", "option", "pin_duration", "duration", "dur",
    "inum_s_flag", "rsl_flag", "typecode", "tc", "lobtype", "piece", "dty", "src_type",
}
# Parameters named as above that carry something else.
NOT_NAMED = {("OCIStmtGetNextResult", "mode")}  # the 0-based index of a result
# Fields and variables of the layer that hold such numbers.
NAMED_FIELDS = {"Kind", "AKind", "ObjectKind", "ListType", "IoMode", "TypeCode",
                "CollTypeCode", "CollCode", "Tc", "Attr", "Mode"}

LITERAL = re.compile(r"(?<![\w.])(?:0[xX][0-9a-fA-F]+|\d+)[uUlL]*(?![\w.])")


def blank(text):
    """Blanks comments, strings and character literals, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            if text[i] == '"' and re.search(r"R$", text[max(0, i - 3):i]):
                close = text.find(")", i)
                delim = text[i + 1:text.find("(", i)]
                j = text.find(")" + delim + '"', i) + len(delim) + 2
            else:
                j = i + 1
                while j < n and text[j] != text[i]:
                    j += 2 if text[j] == "\\" else 1
                j += 1
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def split_args(text, start):
    """The top-level arguments of the parentheses opening at start."""
    depth = 0
    items, cur = [], []
    i = start + 1
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                if "".join(cur).strip():
                    items.append("".join(cur))
                return items
            depth -= 1
        elif c == "," and depth == 0:
            items.append("".join(cur))
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    return items


def entry_params(root):
    """Entry name -> its parameter names, from the call table's X-macro."""
    text = open(os.path.join(root, ENTRIES), encoding="utf-8").read()
    params = {}
    for m in re.finditer(r"X\((?:\w+,\s*)?(\w+),\s*(?:\"[^\"]*\",\s*)?[\w*]+,\s*\((.*?)\)\)\s*\\?$",
                         text, re.M):
        names = []
        for p in m.group(2).split(","):
            words = re.findall(r"\w+", p)
            names.append(words[-1] if words else "")
        params[m.group(1)] = names
    return params


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def check_calls(f, code, params, faults):
    for m in re.finditer(r"\b(OCI\w+)\s*\(", code):
        name = m.group(1)
        if name not in params or re.search(r"\b(?:sword|RENOVO_OCI_CALL)\s*$", code[:m.start()]):
            continue
        for i, arg in enumerate(split_args(code, m.end() - 1)):
            if i >= len(params[name]):
                break
            param = params[name][i]
            if param not in NAMED_PARAMS or (name, param) in NOT_NAMED:
                continue
            lit = LITERAL.search(arg)
            if lit:
                faults.append("%s:%d: %s takes its %s as the number %s; name it"
                              % (f, line_of(code, m.start()), name, param, lit.group(0)))


def switch_bodies(code):
    """(expression, body start, body end) of each switch."""
    for m in re.finditer(r"\bswitch\s*\(", code):
        depth, i = 0, m.end() - 1
        while i < len(code):
            if code[i] == "(":
                depth += 1
            elif code[i] == ")":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        expr = code[m.end():i]
        start = code.find("{", i)
        depth, j = 0, start
        while j < len(code):
            if code[j] == "{":
                depth += 1
            elif code[j] == "}":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        yield expr, start, j


def watched(names, expr):
    ids = re.findall(r"[A-Za-z_]\w*", expr)
    return ids and ids[-1] in names


def check_code(f, code, names, faults):
    for expr, start, end in switch_bodies(code):
        if not watched(names, expr):
            continue
        body = code[start:end]
        # Cases of switches nested in this one belong to those.
        for inner_expr, s, e in switch_bodies(body[1:]):
            body = body[:s + 1] + re.sub(r"[^\n]", " ", body[s + 1:e + 1]) + body[e + 1:]
        for c in re.finditer(r"\bcase\s+(-?(?:0[xX][0-9a-fA-F]+|\d+))\s*:", body):
            faults.append("%s:%d: case %s of a switch on %s; name it"
                          % (f, line_of(code, start + c.start()), c.group(1), expr.strip()))
    ident = r"((?:[A-Za-z_]\w*\s*(?:\.|->)\s*)*[A-Za-z_]\w*)"
    lit = r"(-?(?:0[xX][0-9a-fA-F]+|\d+)[uUlL]*)(?![\w.])"
    for m in re.finditer(ident + r"\s*(==|!=|<=|>=|<|>|&(?!&)|\|(?!\|))\s*" + lit, code):
        if watched(names, m.group(1)) and not code[m.end(1):m.start(2)].count("\n") > 1:
            faults.append("%s:%d: %s %s %s; name the number"
                          % (f, line_of(code, m.start()), m.group(1), m.group(2), m.group(3)))
    for m in re.finditer(r"(?<![\w.])" + lit + r"\s*(==|!=)\s*" + ident, code):
        if watched(names, m.group(3)):
            faults.append("%s:%d: %s %s %s; name the number"
                          % (f, line_of(code, m.start()), m.group(1), m.group(2), m.group(3)))
    for m in re.finditer(ident + r"\s*=(?!=)([^;]*);", code):
        if watched(NAMED_FIELDS, m.group(1)):
            v = LITERAL.search(re.sub(r"\[[^\]]*\]", "", m.group(2)))
            if v and not re.search(r"\b(?:size|Size|Count|Length)\b", m.group(2)):
                faults.append("%s:%d: %s is given the number %s; name it"
                              % (f, line_of(code, m.start()), m.group(1), v.group(0)))


def check(root):
    params = entry_params(root)
    faults = []
    files = 0
    for top in SCOPE:
        for d, dirs, fs in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(fs):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(d, name)
                f = os.path.relpath(path, root)
                code = blank(open(path, encoding="utf-8").read())
                files += 1
                check_calls(f, code, params, faults)
                if f.startswith("oracle/"):
                    check_code(f, code, NAMED_PARAMS | NAMED_FIELDS, faults)
    return faults, "%d files, %d entries" % (files, len(params))


def self_test():
    entries = """#define RENOVO_OCI8_ENTRIES(X) \\
  X(Base, OCIAttrGet1, "OCIAttrGet", sword, (const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp)) \\
  X(Base, OCIStmtExecute, "OCIStmtExecute", sword, (OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode)) \\
  X(V9000, OCIStmtGetNextResult, "OCIStmtGetNextResult", sword, (OCIStmt* stmtp, OCIError* errhp, void** result, ub4* rtype, ub4 mode))
"""
    good = """sword RENOVO_OCI_CALL AttrGet(const void* h, ub4 trghndltyp, void* a, ub4* s, ub4 attrtype, OCIError* e) {
  switch (attrtype) {
  case OCI_ATTR_STMT_TYPE:
    return Put<ub2>(a, 1), OCI_SUCCESS; // "case 24:" in a comment
  }
  switch (Size) {
  case 2:
    break;
  }
  if (P->ObjectKind == OCI_PTYPE_TYPE && Buffer.size() == 22)
    return 0;
  return API.OCIStmtGetNextResult(St, E, &R, &T, 1) + API.OCIStmtExecute(Svc, St, E, 1, 0, nullptr, nullptr, OCI_DEFAULT);
}
"""
    cases = [
        ("good", {}, None),
        ("call_attribute", {"tests/oracle/direct/T.cpp": "void F() { API.OCIAttrGet1(S, OCI_HTYPE_STMT, &V, nullptr, 24, E); }"},
         "tests/oracle/direct/T.cpp:1: OCIAttrGet1 takes its attrtype as the number 24"),
        ("call_handle", {"tests/oracle/direct/T.cpp": "void F() {\n  API.OCIAttrGet1(S, 4, &V, nullptr,\n    OCI_ATTR_STMT_TYPE, E);\n}"},
         "tests/oracle/direct/T.cpp:2: OCIAttrGet1 takes its trghndltyp as the number 4"),
        ("call_mode_in_expression", {"oracle/direct/A.cpp": "void F() { OCIStmtExecute(S, T, E, 1, 0, nullptr, nullptr, Describe ? 16 : OCI_DEFAULT); }"},
         "OCIStmtExecute takes its mode as the number 16"),
        ("case_label", {"oracle/direct/A.cpp": "void F(ub4 attrtype) {\n  switch (attrtype) {\n  case 24:\n    break;\n  }\n}"},
         "oracle/direct/A.cpp:3: case 24 of a switch on attrtype"),
        ("comparison", {"oracle/direct/A.cpp": "bool F(ub1 objtyp) { return objtyp == 6; }"},
         "objtyp == 6; name the number"),
        ("field_comparison", {"oracle/direct/A.cpp": "bool F(const TParam* P) { return P->ObjectKind != 7; }"},
         "P->ObjectKind != 7; name the number"),
        ("mode_bit", {"oracle/direct/A.cpp": "bool F(ub4 Mode) { return (Mode & 2) != 0; }"},
         "Mode & 2; name the number"),
        ("assignment", {"oracle/direct/A.cpp": "void F(TParam* P) { P->ObjectKind = Function ? 4 : 3; }"},
         "P->ObjectKind is given the number 4"),
        ("outside_the_scope", {"oracle/client/B.cpp": "void F() { API.OCIAttrGet1(S, 4, &V, nullptr, 24, E); }"},
         None),
    ]
    return checkrun.self_test("OCI names", check, {ENTRIES: entries, "oracle/direct/Good.cpp": good},
                              cases)


if __name__ == "__main__":
    sys.exit(checkrun.main(__doc__, "OCI names", check, self_test))
