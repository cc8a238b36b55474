#!/usr/bin/env python3
"""Fails when the README (or a page of docs/ given instead) names a path, command, command-line
switch or environment variable that the repository does not have.

    scripts/check-readme-paths.py [--root DIR] [--build DIR] [FILE...]

A path is a back-quoted word with a slash or a file ending, or the first word of a line of an
indented command block; it must exist below the root (globs match at least one file). Paths under
build/ are looked for in the build folder only when --build names one (after ./run.sh), since a
fresh checkout has none. A switch (-VX…) and a variable ($VX_…, VX_…) must occur in the sources.
Run by ctest on the README; "--self-test" shows it refuses planted names.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

# What a command block may start with that is no file of ours.
SHELL_WORDS = {"cmake", "ctest", "python3", "bash", "sudo", "cd", "git"}
# Places outside the repository that the README names on purpose.
OUTSIDE = ("../shared/", "$VX_TESTDATA", "$XDG_", "~/", "/tmp", "$PWD", "$TMPDIR")
ENDINGS = (".sh", ".py", ".md", ".plist", ".cpp", ".h", ".def", ".txt", ".json", ".supp", ".png",
           ".html", ".cmake", ".vkp", ".log", ".qlcdb")


def candidates(text):
    """Yields (kind, name) for everything the text names."""
    prose = []
    previous_blank = True
    in_block = False
    for line in text.split("\n"):
        if line.startswith("    ") and line.strip() and (previous_blank or in_block):
            in_block = True
            words = line.split()
            if "/" in words[0] and not words[0].startswith(("-", "[")):
                yield "path", words[0]
            for word in words:
                for switch in re.findall(r"-VX\w+", word):
                    yield "name", switch.lstrip("-")
        else:
            in_block = False
            prose.append(line)
        previous_blank = not line.strip()
    for quoted in re.findall(r"`([^`]+)`", "\n".join(prose)):
        quoted = quoted.replace("\n", " ")
        if "/" in quoted and " " in quoted and not quoted.startswith(("-", "$")) and "=" not in quoted:
            yield "path", quoted  # a path with a space in it, or a command line: its first word
            continue
        for word in quoted.split():
            word = word.rstrip(",;:.)").lstrip("(")
            if re.fullmatch(r"\$?-?VX\w+", word) and word.lstrip("$-").startswith(("VX_", "VX")) \
                    and (word.startswith(("-", "$")) or word.startswith("VX_")):
                yield "name", word.lstrip("$-")
            elif ("/" in word or word.endswith(ENDINGS)) and not re.search(r"[<>{}=*\"]", word.rstrip("*")) \
                    and not word.startswith(("http", "-", "$")) and "::" not in word:
                yield "path", word


def sources_contain(root, name):
    result = subprocess.run(["git", "-C", root, "grep", "-q", "-F", name, "--", ":!*.md"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode in (0, 1):
        return result.returncode == 0
    # Not a git checkout (the self-test): a plain search.
    for folder, _, files in os.walk(root):
        for f in files:
            if f.endswith(".md"):
                continue
            try:
                with open(os.path.join(folder, f), errors="ignore") as fh:
                    if name in fh.read():
                        return True
            except OSError:
                pass
    return False


def tracked(root):
    """Every file of the checkout and the folders above them (every file, outside git)."""
    result = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True)
    names = result.stdout.split("\n") if result.returncode == 0 else [
        os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs]
    paths = set()
    for n in filter(None, names):
        parts = n.split("/")
        for i in range(1, len(parts) + 1):
            paths.add("/".join(parts[:i]))
    return paths


def exists(root, build, path, known):
    if path.startswith(OUTSIDE):
        return True
    if " " in path:
        # A path with a space in it, else a command whose first word is the path.
        if exists(root, build, path.split()[0], known) and not os.path.exists(os.path.join(root, path)):
            return "/" in path.split()[0]
    if path.startswith("./"):
        path = path[2:]
    path = path.rstrip("/")
    if re.match(r"build-\w+(/|$)", path):
        return True  # the sanitizer and fuzzing builds' folders, made by their own runs
    if path == "build":
        return True  # the build folder itself, made by the first build (another with VX_BUILD_DIR)
    if path.startswith("build/"):
        if not build:
            return True
        return bool(glob.glob(os.path.join(build, path[len("build/"):])))
    if glob.glob(os.path.join(root, path)):
        return True
    # A path given inside a folder the sentence has named: the tail of a tracked path.
    # A class named by its files' stem (a header and its source) counts as its files.
    tail = "/" + path
    return any(k.endswith(tail) or k == path or (k.startswith(path + ".") or (tail + ".") in "/" + k)
               for k in known)


def check(root, build, files):
    missing = []
    known = tracked(root)
    for f in files:
        with open(os.path.join(root, f)) as fh:
            text = fh.read()
        for kind, name in candidates(text):
            ok = exists(root, build, name, known) if kind == "path" else sources_contain(root, name)
            if not ok:
                missing.append(f"{f}: {name}")
    return sorted(set(missing))


def self_test(script):
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "scripts"))
        open(os.path.join(tmp, "run.sh"), "w").write('[ -n "$VX_BUILD_DIR" ]\necho -VXPluginMode\n')
        open(os.path.join(tmp, "scripts", "a.py"), "w").write("")
        good = "    ./run.sh\n\n`scripts/a.py`, `-VXPluginMode`, `VX_BUILD_DIR`, `build/CorvaneHDR`, `build/`, `a.py`\n"
        open(os.path.join(tmp, "README.md"), "w").write(good)
        if check(tmp, None, ["README.md"]):
            print("self-test: the clean README was refused", file=sys.stderr)
            return 1
        for planted in ("`scripts/gone.sh`", "\n    ./nothing.sh", "`-VXNoSuchSwitch`", "`$VX_NO_SUCH`",
                        "`docs/missing.md`"):
            open(os.path.join(tmp, "README.md"), "w").write(good + planted + "\n")
            if not check(tmp, None, ["README.md"]):
                print(f"self-test: missed {planted}", file=sys.stderr)
                return 1
    print("readme paths: self-test ok")
    return 0


def main(argv):
    if argv[:1] == ["--self-test"]:
        return self_test(argv)
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = None
    files = []
    it = iter(argv)
    for a in it:
        if a == "--root":
            root = next(it)
        elif a == "--build":
            build = next(it)
        else:
            files.append(a)
    missing = check(root, build, files or ["README.md"])
    for m in missing:
        print("not in the repository:", m, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
