#!/usr/bin/env python3
"""Fails when a checked-in file made by a script under scripts/ differs from what the script
writes now: every generator runs in a scratch copy of its own inputs, and each file it writes
is compared with the tree's. A hand edit of a generated file then fails here until it is put
into its script. PNG files are compared by their pixels (the compressed bytes differ between
zlib builds and ImageMagick stamps the time of writing); every other file byte by byte.

A generator whose source data is absent (the noise-profile table wants darktable's
noiseprofiles.json from VX_TESTDATA and the build's converter) is reported as skipped, and the
check exits with 77 when every generator it was asked to run was skipped.
Run by ctest; also by hand:
  scripts/check-generated.py [--build FOLDER] [--only|--skip GENERATOR]... [repository root]
  scripts/check-generated.py --self-test   (the check catches a planted difference)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77

# Files a generator reads beside itself, copied into the scratch tree.
INPUTS = ["Classes/Service/Services/VXUICommands.def", "Classes/Service/Services/VXMenuTags.def",
          "Classes/Service/Services/VXModes.h", "Resources/EffectsInfo.plist"]
# Folders the generators write into, made in the scratch tree first.
FOLDERS = ["Resources/Images", "Resources/OnboardTour/images", "Resources/Sample Image",
           "vexa/vexa/noise", "vexa/vexa/lens"]


def testdata():
    return os.environ.get("VX_TESTDATA") or os.path.join(HERE, "..", "..", "shared", "testdata")


def generators(build):
    """(name, command, stdout file or None, why it cannot run or None), run from the scratch root."""
    py = [sys.executable]
    plain = ["make-brush-panel-images.py", "make-console-tables.py", "make-crop-bar-images.py",
             "make-curve-panel-images.py", "make-denoise-presets.py", "make-filter-list-images.py",
             "make-layers-panel-images.py", "make-mask-tool-images.py", "make-merge-dialog-images.py",
             "make-overlay-images.py", "make-preset-bar-images.py", "make-progress-flare.py",
             "make-sample-brackets.py", "make-share-images.py", "make-start-screen-images.py",
             "make-touchbar-images.py", "make-ui-kit-images.py", "make-ui-rules.py",
             "make-window-images.py", "make-workspace-menu-images.py", "draw-cursor-images.py"]
    found = [(name, py + ["scripts/" + name], None, None) for name in plain]
    found += [
        ("make-main-menu.py", py + ["scripts/make-main-menu.py", "Resources/MainMenu.plist"], None, None),
        ("make-cor2017-effects-map.py", py + ["scripts/make-cor2017-effects-map.py", "Resources/EffectsInfo.plist",
                                              "Resources/Cor2017EffectsMap.plist"], None, None),
        ("draw-onboarding-images.py", py + ["scripts/draw-onboarding-images.py", "Resources/OnboardTour/images"],
         None, None),
        ("make-batch-images.sh", ["sh", "scripts/make-batch-images.sh"], None,
         None if shutil.which("convert") else "ImageMagick's convert is not installed"),
    ]
    lensfun = "/usr/share/lensfun/version_1"
    found.append(("lens-database/make-crop-factors.py",
                  py + ["scripts/lens-database/make-crop-factors.py", lensfun], "vexa/vexa/lens/CropFactorTable.inc",
                  None if os.path.isdir(lensfun) else f"{lensfun} is absent (liblensfun-data-v1)"))
    darktable = os.path.join(testdata(), "noiseprofiles", "noiseprofiles.json")
    tool = os.path.join(build, "vexa", "vx_noise_table") if build else ""
    why = None
    if not os.path.isfile(darktable):
        why = f"darktable's noiseprofiles.json is absent from {os.path.dirname(darktable)} (set VX_TESTDATA)"
    elif not build or not os.access(tool, os.X_OK):
        why = "the converter vx_noise_table is not built (pass --build FOLDER)"
    found.append(("noise-profiles/make-table.sh",
                  ["bash", "scripts/noise-profiles/make-table.sh", os.path.abspath(build or "."), darktable],
                  None, why))
    return found


def png_pixels(data):
    """(width, height, colour type, bit depth, unfiltered rows with the palette applied), or None."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, palette, alpha, header = 8, b"", b"", b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if header is None or header[6] != 0:  # interlaced files are not written by our scripts
        return None
    width, height, depth, colour = header[:4]
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, channels * depth // 8)
    stride = (width * channels * depth + 7) // 8
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if colour == 3 and depth == 8:  # a palette picture compares as the colours it shows
        pixels = b"".join(palette[3 * i:3 * i + 3] + (alpha[i:i + 1] or b"\xff") for i in pixels)
        colour = 6
    return width, height, colour, depth, pixels


def same(written, checked_in):
    with open(written, "rb") as f:
        a = f.read()
    with open(checked_in, "rb") as f:
        b = f.read()
    if a == b:
        return True
    if written.endswith(".png"):
        pa, pb = png_pixels(a), png_pixels(b)
        return pa is not None and pa == pb
    return False


def run(root, build, only=None, skip=(), quiet=False):
    """0 when every generator that can run reproduces the tree, 1 on a difference, 77 when only
    skipped generators stand between the check and a pass."""
    bad, skipped, compared = False, [], 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, command, stdout, why in generators(build):
            if (only is not None and name not in only) or name in skip:
                continue
            if why:
                skipped.append((name, why))
                continue
            # A fresh tree per generator, so each file is matched to the one script that wrote it.
            tree = os.path.join(scratch, name.replace("/", "_"))
            shutil.copytree(os.path.join(root, "scripts"), os.path.join(tree, "scripts"))
            for rel in INPUTS:
                os.makedirs(os.path.dirname(os.path.join(tree, rel)), exist_ok=True)
                shutil.copy(os.path.join(root, rel), os.path.join(tree, rel))
            for rel in FOLDERS:
                os.makedirs(os.path.join(tree, rel), exist_ok=True)
            before = {os.path.join(d, f) for d, _, files in os.walk(tree) for f in files}
            out = open(os.path.join(tree, stdout), "w") if stdout else subprocess.DEVNULL
            done = subprocess.run(command, cwd=tree, stdout=out, stderr=subprocess.PIPE, text=True)
            if stdout:
                out.close()
            if done.returncode:
                print(f"generated files: {name} failed ({done.returncode}):\n{done.stderr}", file=sys.stderr)
                bad = True
                continue
            written = sorted(p for d, _, files in os.walk(tree) for f in files
                             if (p := os.path.join(d, f)) not in before or os.path.relpath(p, tree) == stdout)
            if not written:
                print(f"generated files: {name} wrote nothing", file=sys.stderr)
                bad = True
            for path in written:
                rel = os.path.relpath(path, tree)
                if rel.startswith("scripts" + os.sep):
                    continue  # a script's own cache (__pycache__)
                compared += 1
                theirs = os.path.join(root, rel)
                if not os.path.isfile(theirs):
                    print(f"generated files: {name} writes {rel}, which the tree lacks", file=sys.stderr)
                    bad = True
                elif not same(path, theirs):
                    print(f"generated files: {rel} differs from what {name} writes; put the edit into the "
                          f"script and run it again", file=sys.stderr)
                    bad = True
    for name, why in [] if quiet else skipped:
        print(f"generated files: skipped {name}: {why}")
    if bad:
        return 1
    if not quiet:
        print(f"generated files: ok ({compared} files)")
    return SKIPPED if skipped and not compared else 0


def self_test():
    """A copy of the tree's generators, inputs and outputs passes; each planted difference fails."""
    root = os.path.dirname(HERE)
    with tempfile.TemporaryDirectory() as tmp:
        for rel in ["scripts", "Resources"] + INPUTS + ["vexa/vexa/lens/CropFactorTable.inc",
                                                         "vexa/vexa/noise/NoiseProfilesTable.inc"]:
            source, target = os.path.join(root, rel), os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.isdir(source):
                shutil.copytree(source, target, dirs_exist_ok=True, ignore=shutil.ignore_patterns("__pycache__"))
            elif not os.path.exists(target):
                shutil.copy(source, target)
        if run(tmp, None, skip={"noise-profiles/make-table.sh"}, quiet=True) != 0:
            print("self-test: the copied tree was refused", file=sys.stderr)
            return 1

        def refused(generator, rel, change):
            path = os.path.join(tmp, rel)
            with open(path, "rb") as f:
                kept = f.read()
            with open(path, "wb") as f:
                f.write(change(kept))
            code = run(tmp, None, only={generator}, quiet=True)
            with open(path, "wb") as f:
                f.write(kept)
            return code == 1

        def pixel(data):  # the first pixel of a scripts-written PNG made one brighter, recompressed
            width, height, colour, depth, _ = png_pixels(data)
            pos = data.index(b"IDAT") - 4
            length = struct.unpack(">I", data[pos:pos + 4])[0]
            raw = bytearray(zlib.decompress(data[pos + 8:pos + 8 + length]))
            raw[1] ^= 1
            body = zlib.compress(bytes(raw))
            chunk = struct.pack(">I", len(body)) + b"IDAT" + body + struct.pack(">I", zlib.crc32(b"IDAT" + body))
            return data[:pos] + chunk + data[pos + 12 + length:]

        plants = [
            ("a menu item typed into the menu plist", "make-main-menu.py", "Resources/MainMenu.plist",
             lambda d: d.replace(b"<string>Print...</string>", b"<string>Print Now...</string>")),
            ("a menu tag changed in its one list alone", "make-main-menu.py", "Classes/Service/Services/VXMenuTags.def",
             lambda d: d.replace(b"VX_MENU_TAG(VXMenuTagFile, 200)", b"VX_MENU_TAG(VXMenuTagFile, 201)")),
            ("a rule typed into the rules plist", "make-ui-rules.py", "Resources/vxuiC18.plist",
             lambda d: d.replace(b"<key>VXModeLoad</key>", b"<key>VXModeLoad2</key>", 1)),
            ("one pixel of a drawn image", "make-overlay-images.py", "Resources/Images/control_center.png", pixel),
            ("a row of the crop-factor table", "lens-database/make-crop-factors.py",
             "vexa/vexa/lens/CropFactorTable.inc",
             lambda d: d.replace(b"6.0f", b"6.5f", 1)),
        ]
        for what, generator, rel, change in plants:
            if not refused(generator, rel, change):
                print(f"self-test: missed {what} ({rel})", file=sys.stderr)
                return 1
    print("generated files: self-test ok")
    return 0


def main(args):
    if args[:1] == ["--self-test"]:
        return self_test()
    build, only, skip = None, None, set()
    while args[:1] in (["--build"], ["--only"], ["--skip"]):
        if args[0] == "--build":
            build = args[1]
        elif args[0] == "--only":
            only = (only or set()) | {args[1]}
        else:
            skip.add(args[1])
        args = args[2:]
    return run(os.path.abspath(args[0]) if args else os.path.dirname(HERE), build, only, skip)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
