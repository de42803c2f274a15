#!/usr/bin/env python3
"""The plain-script way of doing "Generate apart", as a yardstick for Kemdra.

Reads every position file of a project, appends a 22-line block to each of the
36 prepared files (open, append, close, as a short script would), then draws
the 36 channel pictures with PIL (frame, labels, track, coloured dots) and saves
them as BMP. It does the same work as the program, without its checks, so its
time is what an operator would get from a quick script.

    python3 tools/bench/python_reference.py WORKROOT PROJECT

Prints the seconds it took. Needs Debian's python3-pil.
"""
import math
import os
import sys
import time

from PIL import Image, ImageDraw

FACTOR = 0.01745277777777778
CODES = [f"{p}{g}{c}" for p in range(3) for g in range(3) for c in range(4)]
COLOURS = {0: (255, 0, 0), 1: (255, 165, 0), 2: (0, 128, 0), 3: (0, 0, 255)}


def prepare(inp, prep):
    n = len(os.listdir(inp))
    prev = 0
    for k in range(n):
        with open(os.path.join(inp, f"{k}.txt"), encoding="utf-8-sig") as f:
            lines = f.read().splitlines()
        ints = [int(x) for x in lines[:792]]
        nav = [float(x) for x in lines[792:799]]
        r = nav[0] * FACTOR
        cr, sr = math.cos(r), math.sin(r)
        now = prev
        for i, code in enumerate(CODES):
            rec = ints[i * 22:(i + 1) * 22]
            now = rec[15]
            out = [int(code[2]), prev, now, now - prev] + rec[16:21]
            block = "\r\n".join(str(v) for v in out)
            block += "\r\n" + f"{nav[4]:.15g}\r\n{nav[5]:.15g}\r\n{nav[0]:.15g}\r\n"
            for d in rec[0:10:2]:
                block += f"{math.trunc(d * cr)}\r\n{math.trunc(sr * d)}\r\n"
            with open(os.path.join(prep, code + ".txt"), "a", newline="") as f:
                f.write(block)
        prev = now
    return n, now


def draw(prep, pic, n, nowpoz, w=600, h=450):
    steppic = w // (nowpoz + 2) if nowpoz + 2 > 0 else 1
    for code in CODES:
        img = Image.new("RGB", (w, h), "white")
        d = ImageDraw.Draw(img)
        d.line([(1, h - 1), (w - 1, h - 1)], fill="black", width=2)
        d.line([(1, 1), (1, h - 1)], fill="black", width=2)
        d.text((10, 4), "Step X = 1 m;", fill="black")
        d.text((10, 20), "Step Y = 1 m;", fill="black")
        x, y = steppic, 200
        with open(os.path.join(prep, code + ".txt")) as f:
            lines = f.read().splitlines()
        for k in range(n):
            b = [float(v) for v in lines[k * 22:(k + 1) * 22]]
            if b[3] != 0:
                a = b[11] * FACTOR
                x1 = x + round(-math.cos(a) * steppic * b[3])
                y1 = y - round(math.sin(a) * steppic * b[3])
                d.line([(x, y), (x1, y1)], fill="black", width=2)
                x, y = x1, y1
            colour = COLOURS.get(int(b[0]), (0, 0, 0))
            for fi in range(12, 21, 2):
                if b[fi] != 0:
                    px = x + round(b[fi + 1] * 0.015)
                    py = y - round(b[fi] * 0.015)
                    d.ellipse([px, py, px + 2, py + 2], outline=colour, width=2)
            d.rectangle([x, y - 1, x + 2, y + 2], outline="black", width=2)
        img.save(os.path.join(pic, code + ".bmp"))


def main():
    root, project = sys.argv[1], sys.argv[2]
    inp = os.path.join(root, "In", project)
    prep = os.path.join(root, "PyRef", "Prepare")
    pic = os.path.join(root, "PyRef", "Picture")
    os.makedirs(prep, exist_ok=True)
    os.makedirs(pic, exist_ok=True)
    for name in os.listdir(prep):
        os.remove(os.path.join(prep, name))
    start = time.perf_counter()
    n, nowpoz = prepare(inp, prep)
    draw(prep, pic, n, nowpoz)
    print(f"{time.perf_counter() - start:.2f}")


if __name__ == "__main__":
    main()
