#!/usr/bin/env bash
# Fails when a name declared once as a string constant (a notification name, a user-info or
# user-defaults key) is typed as a string literal in any other file, or when one value is declared
# in two files: every other use names the constant, so a misspelt name cannot compile.
#
# The names are the values of every constant of Classes/Common/VXNotificationNames.h (VX_NAME(n),
# `n = "value"` and the static functions that return a name), and elsewhere the values of
# constants that name a notification ("…Notification…" in the constant or its value), a "kVX…"
# value, or a "VX…" value held by a "VX…"/"kVX…" constant. A "kVX…" literal that no constant
# declares is refused too, and so is any name typed in two places that no constant declares (a
# notification name "…Notification…", a "kVX…" name or a "VX…Key" key): it gets a constant in
# the header of the class that posts or reads it. Comments do not count.
# Run by ctest; also by hand:
#   scripts/check-notification-names.sh [repository root] [--also FILE...]   (FILEs checked as if in the tree)
#   scripts/check-notification-names.sh --self-test   (the check catches planted literals)
set -euo pipefail
exec python3 - "$0" "$@" <<'PY'
import os
import re
import subprocess
import sys
import tempfile

script, args = sys.argv[1], sys.argv[2:]
NAMES_HEADER = "Classes/Common/VXNotificationNames.h"


def scan(text):
    """The text with comments blanked (lines kept) and its string literals as (line, value)."""
    code, literals = [], []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            code.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            chunk = text[i:j]
            code.append(re.sub(r"[^\n]", " ", chunk))
            line += chunk.count("\n")
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_ = text.find("(", i + 2)
            delim = text[i + 2:open_]
            j = text.find(")" + delim + '"', open_)
            j = n if j < 0 else j + len(delim) + 2
            chunk = text[i:j]
            code.append(chunk)
            line += chunk.count("\n")
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):  # not 512'000
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                literals.append((line, text[i + 1:j]))
            j = j if j < n and text[j] == "\n" else j + 1  # an unclosed literal ends with its line
            code.append(text[i:j])
            i = j
        else:
            j = i
            while j < n and text[j] not in "/\"'R\n":
                j += 1
            if j == i:
                if c == "\n":
                    line += 1
                j = i + 1
            code.append(text[i:j])
            i = j
    return "".join(code), literals


CONSTANT = re.compile(r'\b(?:const|constexpr)\b[^=;(){}"]*?\b([A-Za-z_]\w*)\s*(?:\[\])?\s*=\s*"([^"\\]*)"\s*;')
VX_NAME = re.compile(r"^\s*VX_NAME\((\w+)\)", re.M)
RETURNED = re.compile(r'\bstatic\s+std::string\s+\w+\(\)\s*(?:const\s*)?\{\s*return\s+"([^"\\]*)";\s*\}')
VX = re.compile(r"k?VX[A-Z]\w*$")
# A literal that is a name, so that typing it twice wants a constant.
NAME_LITERAL = re.compile(r"\w*Notification\w*|kVX\w+|VX\w*Key")


def is_name(constant, value):
    return ("Notification" in constant or "Notification" in value or value.startswith("kVX")
            or bool(VX.match(constant) and VX.match(value)) or bool(NAME_LITERAL.fullmatch(value)))


def sources(root):
    found = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == ".":
            # Our sources, not the library (which names none of these) nor build folders.
            dirs[:] = [d for d in dirs if d not in ("vexa", ".git") and not d.startswith("build")]
        found += [os.path.normpath(os.path.join(rel, f)) for f in files if f.endswith((".cpp", ".h"))]
    return sorted(found)


def check(root, also):
    files = [(f, os.path.join(root, f)) for f in sources(root)] + [(a, a) for a in also]
    if not files:
        print(f"notification names: no sources under {root}", file=sys.stderr)
        return 1
    homes, uses = {}, []
    for name, path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            code, literals = scan(f.read())
        declared = set()
        if name == NAMES_HEADER:
            declared |= {m.group(1) for m in VX_NAME.finditer(code)}
            declared |= {m.group(1) for m in RETURNED.finditer(code)}
        declared |= {m.group(2) for m in CONSTANT.finditer(code) if name == NAMES_HEADER or is_name(*m.groups())}
        for value in declared:
            homes.setdefault(value, []).append(name)
        uses += [(name, line, value) for line, value in literals]
    bad = False
    for value, where in sorted(homes.items()):
        if len(where) > 1:
            print(f'notification names: "{value}" is declared in {" and ".join(where)}', file=sys.stderr)
            bad = True
    for name, line, value in uses:
        if value in homes and name not in homes[value]:
            print(f'notification names: {name}:{line}: "{value}" is typed here; use the constant declared in '
                  f"{homes[value][0]}", file=sys.stderr)
            bad = True
        elif value not in homes and re.fullmatch(r"kVX\w*", value):
            print(f'notification names: {name}:{line}: "{value}" is typed but declared nowhere', file=sys.stderr)
            bad = True
    typed = {}
    for name, line, value in uses:
        if value not in homes and NAME_LITERAL.fullmatch(value):
            typed.setdefault(value, []).append(f"{name}:{line}")
    for value, where in sorted(typed.items()):
        if len(where) > 1:
            print(f'notification names: "{value}" is typed at {", ".join(where)} and declared nowhere; declare it '
                  f"once, in the header of the class that posts or reads it", file=sys.stderr)
            bad = True
    if not bad:
        print("notification names: ok")
    return int(bad)


def refused(*command):
    """The error output when the check refuses, else None."""
    run = subprocess.run(["bash", script, *command], capture_output=True, text=True)
    return run.stderr if run.returncode else None


def self_test():
    repository = os.path.dirname(os.path.dirname(os.path.abspath(script)))
    with tempfile.TemporaryDirectory() as tmp:
        def write(rel, text):
            os.makedirs(os.path.dirname(os.path.join(tmp, rel)), exist_ok=True)
            with open(os.path.join(tmp, rel), "w") as f:
                f.write(text)

        write("VXCore/Thing.h", 'inline constexpr const char* kVXThingDidChange = "kVXThingDidChange";\n'
                                'inline constexpr const char* VXThingDidFinishNotification = "VXThingDidFinishNotification";\n'
                                "extern const char* const VXThingSizeKey;  // \"VXThingSizeKey\"\n")
        write("VXCore/Thing.cpp", 'const char* const VXThingSizeKey = "VXThingSizeKey";\n')
        write(NAMES_HEADER, "#define VX_NAME(n) inline constexpr const char* n = #n;\nVX_NAME(kVXOtherDidChange)\n"
                            '#undef VX_NAME\ninline constexpr const char* kVXPlainKey = "plainKey";\n'
                            'struct VXOther { static std::string loaded() { return "VXOtherLoaded"; } };\n')
        write("Classes/Good.cpp", '#include "VXCore/Thing.h"\n// posts "VXThingDidFinishNotification"\n'
                                  "/* and \"kVXNeverDeclared\" */ void f() { post(kVXThingDidChange); }\n"
                                  'void g() { post("VXOnceOnlyNotification"); read("VXOnceOnlyKey"); }\n')
        if refused(tmp) is not None:
            print(f"self-test: the clean tree was refused:\n{refused(tmp)}", file=sys.stderr)
            return 1
        planted = ['post("kVXThingDidChange");', 'post("kVXOtherDidChange");', 'post("kVXNeverDeclared");',
                   'const char* const kAgain = "kVXThingDidChange";', 'post("VXThingDidFinishNotification");',
                   'find("VXThingSizeKey");', 'set("plainKey");', 'post("VXOtherLoaded");',
                   'inline constexpr const char* VXSameNotification = "VXThingDidFinishNotification";']
        for text in planted:
            write("Classes/Planted.cpp", text + "\n")
            if "Planted.cpp" not in (refused(tmp) or ""):
                print(f"self-test: missed {text}", file=sys.stderr)
                return 1
        os.remove(os.path.join(tmp, "Classes/Planted.cpp"))
        # A name typed in two places with no constant: a second file, or the same file again.
        for rel, text in [("Classes/Listener.cpp", 'void h() { observe("VXOnceOnlyNotification"); }'),
                          ("Classes/Listener.cpp", 'void h() { find("VXOnceOnlyKey"); }'),
                          ("Classes/Good.cpp", 'void h() { observe("VXOnceOnlyNotification"); }')]:
            path = os.path.join(tmp, rel)
            kept = open(path).read() if os.path.exists(path) else None
            write(rel, (kept or "") + text + "\n")
            if "declared nowhere" not in (refused(tmp) or ""):
                print(f"self-test: missed a name typed twice ({text} in {rel})", file=sys.stderr)
                return 1
            if kept is None:
                os.remove(path)
            else:
                write(rel, kept)
        # The real tree's names, each form of declaration: the common header's VX_NAME, its
        # quoted constants and returned names, and a framework constant defined in its source.
        extra = os.path.join(tmp, "Extra.cpp")
        for text in ['post("VXZoomChangeNotification");', 'post("kVXDocumentDidLoad");',
                     'post("VXDocumentNotificationLoadStarted");', 'post("VXHistoryCurrentLevelDidChangeNotification");']:
            with open(extra, "w") as f:
                f.write(text + "\n")
            if "Extra.cpp" not in (refused(repository, "--also", extra) or ""):
                print(f"self-test: missed {text} beside the repository's sources", file=sys.stderr)
                return 1
    print("notification names: self-test ok")
    return 0


if args[:1] == ["--self-test"]:
    sys.exit(self_test())
root = args[0] if args and args[0] != "--also" else os.path.dirname(os.path.dirname(os.path.abspath(script)))
also = args[args.index("--also") + 1:] if "--also" in args else []
sys.exit(check(root, also))
PY
