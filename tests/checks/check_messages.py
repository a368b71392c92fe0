#!/usr/bin/env python3
"""Checks the message tables against their callers.

Every layer names its messages in an enum in <Layer>Consts.h and gives their
texts in the table of <Layer>Consts.cpp. This check reads the whole tree and
fails when
  - an id has no text, more than one text, or a value another id has;
  - a caller passes fewer arguments than its text's format specifiers take,
    or more (the extra ones would never show);
  - an argument's kind cannot serve its specifier (%d given text, %s given a
    number, a Boolean anywhere), where the argument's kind shows in the source:
    a literal, a cast, a routine known to return text, or a variable, parameter
    or member declared with its type in the file or the unit's header;
  - a text with specifiers is loaded unformatted (LoadResString alone), so
    the message would show "%s";
  - an id is used where the check cannot follow it to a formatting call;
  - a comment outside the tables quotes a text (of 14 characters or more),
    which then stands twice and drifts: a comment names the id instead;
  - library code throws the bare Exception instead of a class of its own;
  - an Oracle error is raised with a number and a text that starts with
    another ORA number, or RaiseDirect (which takes the number from the text)
    is given a text that starts with none.
Arguments of a kind the source does not show are counted, not guessed.

  check_messages.py ROOT        check the tree at ROOT
  check_messages.py --self-test check the checker on bad trees of its own
"""
import os
import re
import sys

import checkrun

SKIP_DIRS = {"node_modules"}

# Routines that take a message id and format its text with arguments of the
# kinds given ("*" after the list: the text may use fewer of them).
WRAPPERS = {
    "FormatRes": None,  # arguments in the braces after the id
    "LoadResString": None,
    "Error": (["int"], True),  # TList::Error, TStrings::Error: one integer
    "InvalidValue": (["str", "str"], False),  # value text, field name
    "HookNotLinked": ([], False),
    "RaiseBlobError": ([], False),
    "RaiseCompressedBlobError": ([], False),
    "RaiseOra": ([], False),
    "RefuseWhileConnected": ([], False),  # TCRVioSocket: a setting of an open socket
    "ParseOrRaise": (["str"], False),  # the text parsed
    "ReadEither": ([], False),  # Oracle format-model readers: RaiseOra(Id)
    "CheckedNumber": ([], False),
    "ZoneField": ([], False),
    "Number": ([], False),
    "RaiseBig": ([], False),  # big integers
    "RaiseEnc": ([], False),  # the value encryptor
    "ConsistencyFailed": ([], False),  # the memory data set: id, line
}

# Routines that take the id at the given argument position and its arguments
# in braces right after it, as FormatRes does.
BRACE_WRAPPERS = {
    "FormatRes": 0,
    "RaiseProtocol": 0,  # the Direct layer: id, arguments
    "RaiseDirect": 0,  # the Direct layer: id, arguments; the ORA number is the text's
    "SetRecord": 1,  # the Direct call table's error record: handle, id, arguments
    "OraMessageError": 0,  # the provider: id, arguments; the number is the table's
}

# Raises that take the ORA number from the text of their id.
RAISES_TEXT_NUMBER = {"RaiseDirect", "SetRecord"}
# Raises that take an Oracle error number first and the text second.
RAISES_WITH_NUMBER = {"EOraError", "EDirectError", "RaiseOraError"}
ORA_NUMBER = re.compile(r"^ORA-(\d{5}):")

SPEC_KIND = {"d": "int", "u": "int", "x": "int", "s": "str", "c": "char", "p": "ptr",
             "e": "float", "f": "float", "g": "float", "n": "float", "m": "float"}
ACCEPTS = {"int": {"int"}, "str": {"str", "char", "variant"}, "char": {"char"},
           "ptr": {"ptr"}, "float": {"float", "currency"}}

INT_TYPES = r"(?:int|unsigned|long|short|size_t|ptrdiff_t|u?int(?:8|16|32|64)_t|intptr_t|uintptr_t|TMessageId)"
STR_TYPES = r"(?:String|StringView|AnsiString|std::string|std::string_view|WideString|UnicodeString)"
TYPE_KINDS = [
    (re.compile(r"^(?:const\s+)?(?:unsigned\s+)?" + INT_TYPES + r"(?:\s+(?:long|int))*$"), "int"),
    (re.compile(r"^(?:const\s+)?" + STR_TYPES + r"$"), "str"),
    (re.compile(r"^(?:const\s+)?(?:char16_t|char)\s*\*$"), "str"),
    (re.compile(r"^(?:const\s+)?(?:Char|char16_t|WideChar)$"), "char"),
    (re.compile(r"^(?:const\s+)?(?:double|float|long double|Extended|TDateTime)$"), "float"),
    (re.compile(r"^(?:const\s+)?bool$"), "bool"),
    (re.compile(r"^(?:const\s+)?Variant$"), "variant"),
]
STRING_ROUTINES = {"IntToStr", "UIntToStr", "IntToHex", "String", "StringView", "ClassName",
                   "DisplayName", "SysErrorMessage", "Utf8ToString", "AnsiToString",
                   "VarTypeAsText", "QuotedStr", "Format", "FormatRes", "LoadResString",
                   "Copy", "Trim", "FieldName", "Name", "UpperCase", "LowerCase",
                   "FloatToStr", "DateTimeToStr", "GUIDToString", "BoolToStr", "ToString",
                   "ExtractFileName", "AsString", "Text", "FullName", "FieldTypeName"}


def strip_comments(text):
    """Blanks comments (keeping line breaks) and leaves strings whole."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def unescape(s):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), s)


def specifiers(text):
    """The argument kinds the text takes, by argument index, or a fault."""
    kinds = {}
    nxt = 0
    i = 0
    while True:
        i = text.find("%", i)
        if i < 0:
            break
        i += 1
        if i < len(text) and text[i] == "%":
            i += 1
            continue
        m = re.compile(r"(\d+:|\*:)?(-)?(\d+|\*)?(\.(\d+|\*)?)?([A-Za-z])").match(text, i)
        if not m:
            return None, "bad specifier at %d" % (i - 1)
        if m.group(1):
            if m.group(1) == "*:":
                return None, "index from an argument cannot be checked"
            nxt = int(m.group(1)[:-1])
        for part in (m.group(3), m.group(5)):
            if part == "*":
                kinds[nxt] = "int"
                nxt += 1
        t = m.group(6).lower()
        if t not in SPEC_KIND:
            return None, "unknown specifier type '%s'" % m.group(6)
        kinds[nxt] = SPEC_KIND[t]
        nxt += 1
        i = m.end()
    return kinds, None


def split_args(text, start):
    """The top-level items of the braces or parentheses opening at start."""
    close = {"{": "}", "(": ")"}[text[start]]
    depth = 0
    items, cur = [], []
    i = start + 1
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            cur.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "({[<" and not (c == "<" and not re.search(r"\w_cast$|\w$", "".join(cur).rstrip())):
            depth += 1
        elif c in ")}]" or (c == ">" and depth > 0 and "".join(cur).count("<") > "".join(cur).count(">")):
            if depth == 0 and c == close:
                item = "".join(cur).strip()
                if item:
                    items.append(item)
                return items, i
            depth -= 1
        elif c == "," and depth == 0:
            items.append("".join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    return items, i


def enclosing_call(text, pos):
    """The name of the call whose parentheses hold pos, and its argument index."""
    depth = 0
    index = 0
    i = pos - 1
    while i >= 0:
        c = text[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                if c != "(":
                    return None, index, i
                m = re.search(r"([A-Za-z_]\w*)\s*$", text[:i])
                return (m.group(1) if m else None), index, i
            depth -= 1
        elif c == "," and depth == 0:
            index += 1
        elif c == ";" and depth == 0:
            return None, index, i
        i -= 1
    return None, index, 0


class Kinds:
    """Infers the kind of an argument expression from the source around it."""

    def __init__(self, texts):
        self.texts = texts  # the files whose declarations may name it

    def of(self, expr, before):
        e = expr.strip()
        while e.startswith("(") and e.endswith(")"):
            e = e[1:-1].strip()
        if re.match(r'^(u8|u|U|L)?"', e):
            return "str"
        if re.match(r"^(u|U|L)?'", e):
            return "char"
        if re.match(r"^-?\d+[uUlL]*$", e) or re.match(r"^-?0x[0-9A-Fa-f]+[uUlL]*$", e):
            return "int"
        if re.match(r"^-?\d+\.\d*([eE][-+]?\d+)?[fL]?$", e):
            return "float"
        if e in ("true", "false"):
            return "bool"
        if e in ("nullptr",):
            return "ptr"
        m = re.match(r"^(?:static|reinterpret)_cast<([^>]+)>\(", e)
        if m:
            return self.type_kind(m.group(1))
        m = re.match(r"^TVarRec::FromCurrency\(", e)
        if m:
            return "currency"
        m = re.match(r"^(?:[\w:]+::)?(\w+)\s*\(.*\)$", e, re.S)
        if m and m.group(1) in STRING_ROUTINES:
            return "str"
        m = re.match(r"^[\w.>\-]+(?:\.|->)(\w+)\(\)$", e)
        if m and (m.group(1) in STRING_ROUTINES or m.group(1) == "what"):
            return "str"
        m = re.match(r"^[\w.>\-]*?(?:\.|->)?(size|length|Count|Size|Length)\(\)$", e)
        if m:
            return "int"
        m = re.match(r"^(?:this->)?([A-Za-z_]\w*)$", e)
        if m:
            return self.declared(m.group(1), before)
        return None

    @staticmethod
    def type_kind(t):
        t = re.sub(r"\s+", " ", t.replace("&", "")).strip()
        for rx, k in TYPE_KINDS:
            if rx.match(t):
                return k
        return None

    def declared(self, name, before):
        decl = re.compile(r"(?:^|[(,;{}\s])((?:const\s+)?(?:unsigned\s+)?[\w:]+(?:\s+(?:long|int))*(?:\s*<[^;(){}]*?>)?\s*[&*]?)\s*\b"
                          + re.escape(name) + r"\b\s*(?:[=;,){\[]|$)", re.M)
        for text in [before] + self.texts:
            found = None
            for m in decl.finditer(text):
                t = m.group(1).strip()
                if t in ("return", "throw", "case", "else", "new", "delete", "goto"):
                    continue
                found = t
            if found:
                return self.type_kind(found)
        return None


def blank_declarations(text):
    """Blanks the message enums, the text tables' entries and the case labels
    of the units' lookups by id (keeping line breaks), which name ids without
    calling anything."""
    blank = lambda m: re.sub(r"[^\n]", " ", m.group(0))
    text = re.sub(r"enum\s+\w+\s*:\s*TMessageId\s*\{.*?\};", blank, text, flags=re.S)
    text = re.sub(r"\bcase\s+S\w+\s*:", blank, text)
    return re.sub(r"\{\s*S\w+\s*,\s*(?:u\"(?:[^\"\\]|\\.)*\"\s*)+\}", blank, text)


def walk(root):
    for top in sorted(os.listdir(root)):
        p = os.path.join(root, top)
        if top.startswith(".") or top.startswith("build") or not os.path.isdir(p):
            continue
        if os.path.exists(os.path.join(p, "CMakeCache.txt")):
            continue
        for d, dirs, files in os.walk(p):
            dirs[:] = sorted(x for x in dirs if x not in SKIP_DIRS)
            for f in sorted(files):
                if f.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(d, f), root)


def check(root):
    faults = []
    files = list(walk(root))
    source = {f: open(os.path.join(root, f), encoding="utf-8").read() for f in files}
    code = {f: strip_comments(t) for f, t in source.items()}

    # Ids and their values.
    ids = {}
    values = {}
    for f in files:
        if not f.endswith("Consts.h"):
            continue
        for body in re.findall(r"enum\s+\w+\s*:\s*TMessageId\s*\{(.*?)\};", code[f], re.S):
            value = -1
            for m in re.finditer(r"\b(S\w+)\s*(?:=\s*(\d+))?\s*(?:,|$)", body):
                value = int(m.group(2)) if m.group(2) else value + 1
                name = m.group(1)
                if name in ids:
                    faults.append("%s: id %s declared twice" % (f, name))
                ids[name] = f
                if value in values:
                    faults.append("%s: %s has the value %d of %s" % (f, name, value, values[value]))
                values[value] = name

    # Texts.
    texts = {}
    for f in files:
        if not f.endswith("Consts.cpp"):
            continue
        for m in re.finditer(r"\{\s*(S\w+)\s*,\s*((?:u\"(?:[^\"\\]|\\.)*\"\s*)+)\}", code[f]):
            name = m.group(1)
            text = "".join(unescape(p) for p in re.findall(r'u"((?:[^"\\]|\\.)*)"', m.group(2)))
            if name in texts:
                faults.append("%s: %s has a second text" % (f, name))
            elif name not in ids:
                faults.append("%s: text for %s, which no Consts.h declares" % (f, name))
            texts[name] = text
    for name, f in sorted(ids.items()):
        if name not in texts:
            faults.append("%s: %s has no text in a table" % (f, name))

    specs = {}
    for name, text in texts.items():
        kinds, fault = specifiers(text)
        if fault:
            faults.append("%s: text of %s: %s" % (ids.get(name, "?"), name, fault))
        else:
            specs[name] = kinds

    # Texts quoted in comments.
    quoted = sorted(((t, n) for n, t in texts.items() if len(t) >= 14), key=lambda x: -len(x[0]))
    for f in files:
        if f.endswith("Consts.cpp") or f.startswith("tests/"):
            continue
        for line_no, line in enumerate(source[f].split("\n"), 1):
            at = line.find("//")
            if at < 0:
                continue
            for t, n in quoted:
                if '"%s"' % t in line[at:]:
                    faults.append("%s:%d: the comment quotes the text of %s; name the id" % (f, line_no, n))
                    break

    # Bare exceptions in library code (test code may throw what it likes).
    for f in files:
        if f.split("/")[0] in ("testing", "tests", "bench", "fuzz"):
            continue
        for m in re.finditer(r"\bthrow\s+(?:::)?(?:renovo::)?Exception\s*[({]", code[f]):
            faults.append("%s:%d: throws the bare Exception; raise a class of its own"
                          % (f, code[f].count("\n", 0, m.start()) + 1))

    # Callers, also in the message units outside their enums and tables (a
    # raise placed there is checked as anywhere else).
    sites = known = unknown = 0
    id_rx = re.compile(r"\b(" + "|".join(sorted(ids, key=len, reverse=True)) + r")\b") if ids else None
    for f in files:
        if not id_rx:
            continue
        text = code[f]
        if f.endswith(("Consts.h", "Consts.cpp")):
            text = blank_declarations(text)
        in_tests = f.startswith("tests/")
        header = os.path.splitext(f)[0] + ".h"
        decl_texts = [code[header]] if header in code and header != f else []
        kinds = Kinds(decl_texts)
        for m in id_rx.finditer(text):
            name = m.group(1)
            if name not in specs:
                continue
            line = text.count("\n", 0, m.start()) + 1
            where = "%s:%d" % (f, line)
            call, index, open_at = enclosing_call(text, m.start())
            args, exact = None, True
            if call in BRACE_WRAPPERS and index == BRACE_WRAPPERS[call]:
                rest = text[m.end():]
                b = re.match(r"\s*,\s*\{", rest)
                if b:
                    args, _ = split_args(text, m.end() + b.end() - 1)
                else:
                    args = []
            elif call == "LoadResString":
                close = text.find(")", m.end())
                rest = text[close + 1:]
                b = re.match(r"\s*,\s*\{", rest)
                if b:
                    args, _ = split_args(text, close + 1 + b.end() - 1)
                elif in_tests:
                    continue  # a test compares the text itself
                else:
                    args = []
            elif call in WRAPPERS and WRAPPERS[call] is not None:
                wanted, upto = WRAPPERS[call]
                args = [("<%s>" % k) for k in wanted]
                exact = not upto
            elif re.search(r"\breturn\s*$", text[:m.start()]):
                args = []  # an id handed back to be loaded unformatted
            elif in_tests:
                continue
            else:
                faults.append("%s: %s used where the check cannot follow it" % (where, name))
                continue
            if call in RAISES_TEXT_NUMBER and not ORA_NUMBER.match(texts[name]):
                faults.append("%s: %s raises %s, whose text starts with no ORA number (\"%s\")"
                              % (where, call, name, texts[name]))
            if call in ("FormatRes", "LoadResString"):
                outer, outer_index, outer_open = enclosing_call(text, open_at - len(call))
                if outer in RAISES_WITH_NUMBER and outer_index == 1:
                    number = split_args(text, outer_open)[0][0]
                    # The provider's own texts that its EOraError numbers
                    # accompany ("Object %s does not exist", 4043) carry no
                    # ORA number; every other raise's text must carry its own.
                    ora = ORA_NUMBER.match(texts[name])
                    if re.match(r"^\d+$", number) and (
                            int(ora.group(1)) != int(number) if ora else outer != "EOraError"):
                        faults.append("%s: %s raises ORA-%05d with the text of %s (\"%s\")"
                                      % (where, outer, int(number), name, texts[name]))
            sites += 1
            need = specs[name]
            count = max(need) + 1 if need else 0
            if len(args) < count or (exact and len(args) > count):
                faults.append("%s: %s takes %d arguments (\"%s\"), the caller passes %d"
                              % (where, name, count, texts[name], len(args)))
                continue
            for i, a in enumerate(args):
                k = a[1:-1] if re.match(r"^<\w+>$", a) else kinds.of(a, text[:m.start()])
                if k is None:
                    unknown += 1
                    continue
                known += 1
                want = need.get(i)
                if want is None:
                    continue
                if k not in ACCEPTS[want]:
                    faults.append("%s: argument %d of %s (%s) is %s, its specifier in \"%s\" takes %s"
                                  % (where, i + 1, name, a, k, texts[name], want))
    return faults, "%d texts, %d call sites, %d arguments of a kind the source shows, %d not" % (
        len(texts), sites, known, unknown)


def self_test():
    """The check fails each bad tree, with the fault named."""
    consts_h = """enum TLayerMessage : TMessageId {
  SOne = 100,
  STwo,
  SPlain,
  SBind,
};
"""
    consts_cpp = """const TMessageText M[] = {
    {SOne, u"Value %d of %s"},
    {STwo, u"Name '%s'" u" is taken"},
    {SPlain, u"Plain"},
    {SBind, u"ORA-01036: illegal variable name/number\\nbind %d"},
};
"""
    good = """void F(int Count, const String& Name) {
  throw EListError(FormatRes(SOne, {Count, Name}));
  throw EListError(Format(LoadResString(STwo), {Name}));
  throw EListError(LoadResString(SPlain));
  RaiseDirect(SBind, {Count});
  throw EOraError(1036, FormatRes(SBind, {Count}), nullptr);
}
"""
    cases = [
        ("good", {}, None),
        ("missing", {"core/A.cpp": "void F() { FormatRes(SOne, {1}); }"},
         "SOne takes 2 arguments"),
        ("extra", {"core/A.cpp": "void F() { FormatRes(STwo, {u\"a\", 2}); }"},
         "STwo takes 1 arguments"),
        ("text_for_number", {"core/A.cpp": "void F(const String& S) { FormatRes(SOne, {S, S}); }"},
         "argument 1 of SOne (S) is str"),
        ("number_for_text", {"core/A.cpp": "void F() { FormatRes(STwo, {static_cast<int>(2)}); }"},
         "argument 1 of STwo (static_cast<int>(2)) is int"),
        ("bool", {"core/A.cpp": "void F(bool B) { FormatRes(STwo, {B}); }"},
         "argument 1 of STwo (B) is bool"),
        ("unformatted", {"core/A.cpp": "void F() { throw E(LoadResString(STwo)); }"},
         "STwo takes 1 arguments"),
        ("no_text", {"core/CoreConsts.h": consts_h.replace("SPlain,", "SPlain,\n  SLost,")},
         "SLost has no text"),
        ("same_value", {"core/CoreConsts.h": consts_h.replace("SPlain,", "SPlain = 100,")},
         "SPlain has the value 100 of SOne"),
        ("two_texts", {"core/CoreConsts.cpp": consts_cpp.replace("};", "    {SPlain, u\"Again\"},\n};")},
         "SPlain has a second text"),
        ("bad_specifier", {"core/CoreConsts.cpp": consts_cpp.replace("Plain\"", "Plain %q\"")},
         "unknown specifier type 'q'"),
        ("quoted", {"core/A.h": "// Raises \"Name '%s' is taken\" for a name in use.\nvoid F();"},
         "core/A.h:1: the comment quotes the text of STwo"),
        ("quoted_in_consts", {"core/CoreConsts.h": consts_h.replace("STwo,", "STwo, // \"Name '%s' is taken\"")},
         "core/CoreConsts.h:3: the comment quotes the text of STwo"),
        ("bare_exception", {"core/A.cpp": "void F() { throw Exception(LoadResString(SPlain)); }"},
         "core/A.cpp:1: throws the bare Exception"),
        ("raise_number_differs",
         {"oracle/A.cpp": "void F() { throw EDirectError(1008, FormatRes(SBind, {1})); }"},
         "EDirectError raises ORA-01008 with the text of SBind"),
        ("raise_number_of_plain_text",
         {"oracle/A.cpp": "void F() { RaiseOraError(1008, LoadResString(SPlain)); }"},
         "RaiseOraError raises ORA-01008 with the text of SPlain"),
        ("raise_text_without_number", {"oracle/A.cpp": "void F() { RaiseDirect(STwo, {u\"x\"}); }"},
         "RaiseDirect raises STwo, whose text starts with no ORA number"),
        ("untracked_use", {"core/A.cpp": "TMessageId Pick() { TMessageId Ids[] = {SOne}; return Ids[0]; }"},
         "SOne used where the check cannot follow it"),
        ("raise_in_consts_cpp",
         {"core/CoreConsts.cpp": consts_cpp + "void F() { throw EListError(FormatRes(SOne, {1})); }\n"},
         "core/CoreConsts.cpp:7: SOne takes 2 arguments"),
        ("raise_in_consts_h",
         {"core/CoreConsts.h": consts_h + "inline void F() { throw EListError(LoadResString(STwo)); }\n"},
         "core/CoreConsts.h:7: STwo takes 1 arguments"),
    ]
    tree = {"core/CoreConsts.h": consts_h, "core/CoreConsts.cpp": consts_cpp, "core/Good.cpp": good}
    return checkrun.self_test("messages", check, tree, cases)


if __name__ == "__main__":
    sys.exit(checkrun.main(__doc__, "messages", check, self_test))
