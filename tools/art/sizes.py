#!/usr/bin/env python3
"""The sizes of the art as rules data: every image's width and height, read from the SVGs.

Press areas and overlaps follow these sizes, so they are part of the rules: the simulation is
built with this table and never reads the art. Writes src/sim/art_sizes.inc; with --check,
fails when the committed table no longer matches the SVGs.
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def svg_size(path):
    head = path.read_bytes()[:4096].decode("utf-8", "replace")
    tag = re.search(r"<svg\b[^>]*", head)
    if not tag:
        raise SystemExit(f"{path}: no <svg> root element")

    def attr(name):
        m = re.search(r"\s" + name + r"\s*=\s*[\"']([0-9.]+)", tag.group(0))
        return float(m.group(1)) if m else 0.0

    return attr("width"), attr("height")


def fnv1a(text):
    h = 0xCBF29CE484222325
    for b in text.encode():
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def number(v):
    return str(int(v)) if v == int(v) else repr(v)


def table(images):
    rows = []
    for svg in sorted(images.glob("*.svg")):
        w, h = svg_size(svg)
        rows.append((svg.stem, number(w), number(h)))
    # The digest names this version of the art: the window and the page refuse art whose sizes
    # are not these.
    digest = fnv1a("".join(f"{n} {w} {h}\n" for n, w, h in rows))
    out = ["// Made by tools/art/sizes.py from assets/images/*.svg; do not edit.",
           f"// {len(rows)} images.",
           f"#define VIRUS_ART_DIGEST 0x{digest:016x}ull"]
    out += [f'{{"{n}", {w}, {h}}},' for n, w, h in rows]
    return "\n".join(out) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--images", default=ROOT / "assets" / "images", type=pathlib.Path)
    p.add_argument("--out", default=ROOT / "src" / "sim" / "art_sizes.inc", type=pathlib.Path)
    p.add_argument("--check", action="store_true")
    a = p.parse_args()
    text = table(a.images)
    if a.check:
        if not a.out.exists() or a.out.read_text() != text:
            print(f"{a.out} does not match the sizes of {a.images} "
                  "(regenerate with: tools/art/sizes.py)", file=sys.stderr)
            return 1
        return 0
    a.out.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
