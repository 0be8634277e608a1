#!/usr/bin/python3
"""Draws every game image as an SVG file into assets/images.

Usage: /usr/bin/python3 tools/art/make_art.py [--out DIR] [--only PREFIX]

All art is built from the shared helpers below so the whole game keeps one
look: thick dark outlines, flat fills with one soft highlight, round shapes.
The game rasterises with nanosvg, so only plain shapes, groups with
transforms and gradients are emitted; text becomes glyph outlines.
Output is deterministic: seeded randomness, fixed number formatting.
"""
import argparse
import math
import os
import random
import subprocess

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

OUT = '#2d2438'      # outline ink used everywhere
SW = 2.5             # outline width for icons and buttons
WHITE = '#ffffff'
CREAM = '#fff8e8'
GOLD = ('#ffd23f', '#fff1a8', '#c98a10')

# virus colour code -> (base, light, dark)
VCOL = {
    1: ('#e8402f', '#ff9a85', '#a31c12'),
    2: ('#2545f5', '#8da0ff', '#0f1f9e'),
    3: ('#8e2a9e', '#d98ae6', '#561463'),
    4: ('#2f9e3c', '#93e397', '#1b6624'),
    5: ('#3a3542', '#8a8394', '#16131a'),
    0: ('#9a9aa6', '#d6d6de', '#5f5f6b'),  # no colour of the virus: the kinds' own look
}


# ---------------------------------------------------------------- svg core

def num(v):
    if isinstance(v, int):
        return str(v)
    s = '%.2f' % v
    s = s.rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def el(tag, children=None, **attrs):
    parts = ['<' + tag]
    for k, v in attrs.items():
        if v is None:
            continue
        k = k.rstrip('_').replace('_', '-')
        parts.append(' %s="%s"' % (k, num(v) if isinstance(v, (int, float)) else v))
    if children is None:
        return ''.join(parts) + '/>'
    if isinstance(children, (list, tuple)):
        children = ''.join(flatten(children))
    return ''.join(parts) + '>' + children + '</%s>' % tag


def flatten(items):
    for it in items:
        if isinstance(it, (list, tuple)):
            yield from flatten(it)
        elif it:
            yield it


def stroke_attrs(stroke, sw):
    if not sw:
        return {}
    return dict(stroke=stroke, stroke_width=sw, stroke_linejoin='round',
                stroke_linecap='round')


def C(cx, cy, r, fill, sw=SW, stroke=OUT, **k):
    return el('circle', cx=cx, cy=cy, r=r, fill=fill, **stroke_attrs(stroke, sw), **k)


def E(cx, cy, rx, ry, fill, sw=SW, stroke=OUT, **k):
    return el('ellipse', cx=cx, cy=cy, rx=rx, ry=ry, fill=fill,
              **stroke_attrs(stroke, sw), **k)


def R(x, y, w, h, rx, fill, sw=SW, stroke=OUT, **k):
    return el('rect', x=x, y=y, width=w, height=h, rx=rx if rx else None,
              ry=rx if rx else None, fill=fill, **stroke_attrs(stroke, sw), **k)


def P(d, fill, sw=SW, stroke=OUT, **k):
    return el('path', d=d, fill=fill, **stroke_attrs(stroke, sw), **k)


def PG(pts, fill, sw=SW, stroke=OUT, **k):
    return el('polygon', points=' '.join('%s,%s' % (num(x), num(y)) for x, y in pts),
              fill=fill, **stroke_attrs(stroke, sw), **k)


def PL(pts, stroke=OUT, sw=SW, **k):
    return el('polyline', points=' '.join('%s,%s' % (num(x), num(y)) for x, y in pts),
              fill='none', **stroke_attrs(stroke, sw), **k)


def L(x1, y1, x2, y2, stroke=OUT, sw=SW, **k):
    return el('line', x1=x1, y1=y1, x2=x2, y2=y2, **stroke_attrs(stroke, sw), **k)


def G(children, transform=None, **k):
    return el('g', list(children), transform=transform, **k)


def at(x, y, s=1.0, rot=0):
    t = 'translate(%s %s)' % (num(x), num(y))
    if rot:
        t += ' rotate(%s)' % num(rot)
    if s != 1:
        t += ' scale(%s)' % num(s)
    return t


def hexrgb(c):
    c = c.lstrip('#')
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def mix(c1, c2, t):
    a, b = hexrgb(c1), hexrgb(c2)
    return '#%02x%02x%02x' % tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


class Art:
    """One SVG document; gradients live in its defs."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []

    def add(self, *items):
        self.body.extend(flatten(items))

    def _grad(self, tag, stops, **attrs):
        gid = 'g%d' % len(self.defs)
        st = [el('stop', offset=o, stop_color=c, stop_opacity=op if op != 1 else None)
              for o, c, op in ((s + (1,))[:3] for s in stops)]
        self.defs.append(el(tag, st, id=gid, **attrs))
        return 'url(#%s)' % gid

    def lin(self, stops, x1=0, y1=0, x2=0, y2=1):
        return self._grad('linearGradient', stops, x1=x1, y1=y1, x2=x2, y2=y2)

    def rad(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        return self._grad('radialGradient', stops, cx=cx, cy=cy, r=r, fx=fx, fy=fy)

    def svg(self):
        head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
                'viewBox="0 0 %d %d">' % (self.w, self.h, self.w, self.h))
        defs = el('defs', self.defs) if self.defs else ''
        return head + defs + ''.join(self.body) + '</svg>\n'


# ---------------------------------------------------------------- text

def font_file(family, style):
    """The installed file of a face, asked of fontconfig; an error if it is not installed
    (fontconfig would quietly substitute another face, and the art would change)."""
    try:
        found = subprocess.run(
            ['fc-match', '--format=%{file}\n%{family}\n%{style}', '%s:style=%s' % (family, style)],
            check=True, capture_output=True, text=True).stdout.split('\n')
    except (OSError, subprocess.CalledProcessError) as e:
        raise SystemExit('make_art: fontconfig cannot look up fonts (%s); '
                         'tools/bootstrap installs fontconfig' % e)
    if len(found) < 3 or family not in found[1].split(',') or style not in found[2].split(','):
        raise SystemExit('make_art: the font "%s" %s is not installed (tools/bootstrap installs '
                         'fonts-dejavu-core)' % (family, style))
    return found[0]


class Face:
    def __init__(self, family, style):
        font = TTFont(font_file(family, style))
        self.glyphs = font.getGlyphSet()
        self.cmap = font.getBestCmap()
        self.upm = font['head'].unitsPerEm
        self.hmtx = font['hmtx']

    def gname(self, ch):
        return self.cmap.get(ord(ch), '.notdef')

    def width(self, s, size):
        return sum(self.hmtx[self.gname(ch)][0] for ch in s) * size / self.upm

    def outline(self, s, x, y, size):
        k = size / self.upm
        d = []
        for ch in s:
            g = self.gname(ch)
            pen = SVGPathPen(self.glyphs, ntos=lambda v: num(round(v, 1)))
            self.glyphs[g].draw(TransformPen(pen, (k, 0, 0, -k, x, y)))
            d.append(pen.getCommands())
            x += self.hmtx[g][0] * k
        return ''.join(d)


BOLD = Face('DejaVu Sans', 'Bold')
BOOK = Face('DejaVu Sans', 'Book')


def text(s, x, y, size, fill=OUT, anchor='middle', face=BOLD, outline=None,
         ocolor=OUT, maxw=None):
    """Glyph outlines at baseline y; anchor start/middle/end on x.
    A thick outline is drawn as an underlay so it never eats the letters."""
    w = face.width(s, size)
    if maxw and w > maxw:
        size *= maxw / w
        w = maxw
    if anchor == 'middle':
        x -= w / 2
    elif anchor == 'end':
        x -= w
    d = face.outline(s, x, y, size)
    out = []
    if outline:
        out.append(P(d, ocolor, sw=outline, stroke=ocolor))
    out.append(P(d, fill, sw=0))
    return out


def ctext(s, cx, cy, size, **k):
    """Text centred on (cx, cy) by its cap height."""
    return text(s, cx, cy + size * 0.365, size, **k)


def wrap(s, size, maxw, face=BOLD):
    lines, cur = [], ''
    for word in s.split():
        t = (cur + ' ' + word).strip()
        if face.width(t, size) <= maxw or not cur:
            cur = t
        else:
            lines.append(cur)
            cur = word
    if cur:
        lines.append(cur)
    return lines


def para(s, cx, top, size, maxw, lead=1.3, face=BOLD, fill=OUT, anchor='middle'):
    out = []
    for i, line in enumerate(wrap(s, size, maxw, face)):
        out.append(text(line, cx, top + size * (0.8 + i * lead), size, fill=fill,
                        face=face, anchor=anchor))
    return out


# ---------------------------------------------------------------- shapes

def star_pts(cx, cy, r1, r2, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        a = math.radians(rot + i * 180 / n)
        r = r1 if i % 2 == 0 else r2
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def star(cx, cy, r, fill=GOLD[0], sw=SW, inner=0.45, n=5):
    return PG(star_pts(cx, cy, r, r * inner, n), fill, sw=sw)


def blob_path(cx, cy, r, n, jitter, seed, spikes=0.0):
    """Closed wobbly outline; with spikes it becomes a splat."""
    rnd = random.Random(seed)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        rr = r * (1 + rnd.uniform(-jitter, jitter))
        if spikes and i % 2:
            rr *= 1 + spikes * rnd.uniform(0.6, 1.0)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d = []
    for i in range(n):
        p0 = pts[i - 1]
        p1 = pts[i]
        m0 = ((p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2)
        p2 = pts[(i + 1) % n]
        m1 = ((p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2)
        if i == 0:
            d.append('M%s %s' % (num(m0[0]), num(m0[1])))
        d.append('Q%s %s %s %s' % (num(p1[0]), num(p1[1]), num(m1[0]), num(m1[1])))
    return ''.join(d) + 'Z'


def shine(cx, cy, rx, ry, rot=-30, op=0.55):
    return E(cx, cy, rx, ry, WHITE, sw=0, opacity=op,
             transform='rotate(%s %s %s)' % (num(rot), num(cx), num(cy)))


def virus(a, cx, cy, r, code, face='smile', spikes=8, rot=0, crown=False, sw=None):
    base, light, dark = VCOL[code]
    sw = sw if sw is not None else max(1.6, min(3.0, r * 0.13))
    out = []
    tips = []
    for i in range(spikes):
        ang = math.radians(rot + i * 360 / spikes)
        x1, y1 = cx + r * 0.8 * math.cos(ang), cy + r * 0.8 * math.sin(ang)
        x2, y2 = cx + r * 1.22 * math.cos(ang), cy + r * 1.22 * math.sin(ang)
        out.append(L(x1, y1, x2, y2, OUT, r * 0.24 + sw * 2))
        tips.append((x1, y1, x2, y2))
    for x1, y1, x2, y2 in tips:
        out.append(L(x1, y1, x2, y2, base, r * 0.24))
    for x1, y1, x2, y2 in tips:
        out.append(C(x2, y2, r * 0.17, light, sw=sw))
    fill = a.rad([(0, light), (0.55, base), (1, mix(base, dark, 0.6))], cx=0.4, cy=0.36,
                 r=0.75)
    out.append(C(cx, cy, r, fill, sw=sw))
    out.append(C(cx + r * 0.5, cy - r * 0.45, r * 0.13, dark, sw=0, opacity=0.5))
    out.append(C(cx - r * 0.55, cy + r * 0.45, r * 0.1, dark, sw=0, opacity=0.5))
    out.append(shine(cx - r * 0.4, cy - r * 0.5, r * 0.3, r * 0.16))
    out.append(virus_face(cx, cy + r * 0.08, r, face, sw))
    if crown:
        w = r * 0.9
        y = cy - r * 0.88
        pts = [(cx - w, y), (cx - w * 1.1, y - r * 0.75), (cx - w * 0.45, y - r * 0.35),
               (cx, y - r * 0.95), (cx + w * 0.45, y - r * 0.35),
               (cx + w * 1.1, y - r * 0.75), (cx + w, y)]
        out.append(PG(pts, GOLD[0], sw=sw))
        for px, py in (pts[1], pts[3], pts[5]):
            out.append(C(px, py, r * 0.1, '#ff5a7a', sw=sw * 0.6))
    return out


def virus_face(cx, cy, r, face, sw):
    if face == 'none':
        return []
    ex, ey, er = r * 0.36, cy - r * 0.18, r * 0.2
    out = []
    eyes = [(-1, 'open'), (1, 'open')]
    if face == 'wink':
        eyes = [(-1, 'open'), (1, 'wink')]
    if face in ('happy', 'cheer'):
        eyes = [(-1, 'arc'), (1, 'arc')]
    for side, kind in eyes:
        x = cx + side * ex
        if kind == 'open':
            out.append(E(x, ey, er * 0.85, er, WHITE, sw=sw * 0.8))
            out.append(C(x + er * 0.15, ey + er * 0.15, er * 0.5, OUT, sw=0))
            out.append(C(x + er * 0.3, ey - er * 0.2, er * 0.18, WHITE, sw=0))
        else:
            out.append(P('M%s %sQ%s %s %s %s' % (num(x - er), num(ey + er * 0.3), num(x),
                                                   num(ey - er * 1.1), num(x + er),
                                                   num(ey + er * 0.3)),
                         'none', sw=sw * 1.1))
    my = cy + r * 0.28
    mw = r * 0.34
    if face == 'sad':
        out.append(P('M%s %sQ%s %s %s %s' % (num(cx - mw), num(my + r * 0.12), num(cx),
                                               num(my - r * 0.18), num(cx + mw),
                                               num(my + r * 0.12)), 'none', sw=sw))
        out.append(P('M%s %sq%s %s %s %s' % (num(cx + ex + er * 0.4), num(ey + er),
                                               num(r * 0.08), num(r * 0.2), 0,
                                               num(r * 0.28)),
                     '#7fd0ff', sw=sw * 0.6))
    elif face in ('cheer',):
        out.append(P('M%s %sQ%s %s %s %sZ' % (num(cx - mw * 1.2), num(my - r * 0.05), num(cx),
                                                num(my + r * 0.5), num(cx + mw * 1.2),
                                                num(my - r * 0.05)), '#7a1f2b', sw=sw))
    else:
        out.append(P('M%s %sQ%s %s %s %s' % (num(cx - mw), num(my - r * 0.04), num(cx),
                                               num(my + r * 0.3), num(cx + mw),
                                               num(my - r * 0.04)), 'none', sw=sw))
    out.append(E(cx - r * 0.62, cy + r * 0.12, r * 0.14, r * 0.08, '#ff8fb0', sw=0,
                 opacity=0.6))
    out.append(E(cx + r * 0.62, cy + r * 0.12, r * 0.14, r * 0.08, '#ff8fb0', sw=0,
                 opacity=0.6))
    return out


# ---------------------------------------------------------------- humans

HSW = 1.7   # humans are small, so a slightly finer ink line
SICK = '#9ed65a'
ROT = '#9aae8c'

NATION = {
    # skin, shirt, shirt trim, pants, hair colours per band (low, mid, high)
    1: dict(skin='#f7d3b8', shirt='#4d86e0', trim='#ffffff', pants='#38477a',
            hair={'low': '#f0d27a', 'mid': '#9a5f2c', 'high': '#c9772f'}),
    2: dict(skin='#f3d49a', shirt='#e2574c', trim='#ffe08a', pants='#4a4858',
            hair={'low': '#3a3040', 'mid': '#2a2230', 'high': '#2a2230'}),
    3: dict(skin='#8d5a3a', shirt='#f5a623', trim='#2f9e5c', pants='#6b4a2f',
            hair={'low': '#2b1d18', 'mid': '#2b1d18', 'high': '#2b1d18'}),
}
FAMILY = {1: (1, 'mid'), 2: (1, 'low'), 3: (1, 'high'),
          4: (2, 'low'), 5: (2, 'mid'), 6: (2, 'high'),
          7: (3, 'low'), 8: (3, 'mid'), 9: (3, 'high')}


def hair(nation, band, col, cx, cy):
    """Hair drawn over the head circle (head radius 10.5 at cx, cy)."""
    s = HSW
    if nation == 1:
        d = ('M%s %sC%s %s %s %s %s %sC%s %s %s %s %s %s'
             'C%s %s %s %s %s %sC%s %s %s %s %s %sZ') % tuple(num(v) for v in (
                 cx - 10.6, cy + 1, cx - 11.5, cy - 9, cx - 4, cy - 12, cx + 1, cy - 11.2,
                 cx + 7, cy - 11, cx + 11.5, cy - 7, cx + 10.6, cy + 1,
                 cx + 8, cy - 4.5, cx + 3, cy - 6.5, cx - 1, cy - 5.5,
                 cx - 4.5, cy - 4.8, cx - 8, cy - 3, cx - 10.6, cy + 1))
        out = [P(d, col, sw=s)]
        if band == 'low':   # a limp curl falling on the forehead
            out.append(P('M%s %sq-1.5 3 0.5 4.5' % (num(cx - 1), num(cy - 6)), 'none', sw=s))
        return out
    if nation == 2:
        d = ('M%s %sC%s %s %s %s %s %sC%s %s %s %s %s %sL%s %sL%s %sL%s %sL%s %sZ') % tuple(
            num(v) for v in (cx - 10.7, cy + 3, cx - 11.5, cy - 9, cx - 5, cy - 11.8, cx, cy - 11.8,
                             cx + 5, cy - 11.8, cx + 11.5, cy - 9, cx + 10.7, cy + 3,
                             cx + 8.5, cy + 3, cx + 8, cy - 4, cx - 8, cy - 4, cx - 8.5, cy + 3))
        out = []
        if band == 'high':   # top bun
            out.append(C(cx, cy - 12, 3.6, col, sw=s))
        out.append(P(d, col, sw=s))
        out.append(P('M%s %sl2 2.5 1.5-2.5 2 2.5 1.5-2.5' % (num(cx - 3.5), num(cy - 4)),
                     col, sw=0))
        out.append(E(cx - 4, cy - 8.5, 3, 1.2, WHITE, sw=0, opacity=0.25))
        return out
    out = [E(cx, cy - 6.5, 9.6, 5.5, col, sw=0)]
    for i in range(7):
        ang = math.radians(195 + i * 25)
        out.append(C(cx + 8.2 * math.cos(ang), cy - 1.5 + 8.2 * math.sin(ang), 3.4, col, sw=s))
    out.append(E(cx, cy - 7, 8.5, 4.2, col, sw=0))
    if band == 'high':   # bright headband
        out.append(P('M%s %sQ%s %s %s %s' % (num(cx - 10), num(cy - 3.5), num(cx), num(cy - 8),
                                               num(cx + 10), num(cy - 3.5)), 'none',
                     stroke='#2f9e5c', sw=2.4))
    return out


def human(a, family, health, x0=0, y0=0):
    nation, band = FAMILY[family]
    n = NATION[nation]
    t_sick = {100: 0, 75: 0.38, 50: 0.65, 25: 0.85}[health]
    skin = n['skin']
    if band == 'low':
        skin = mix(skin, '#ffffff', 0.28)
    skin = mix(skin, ROT if health == 25 else SICK, t_sick)
    grey = {100: 0, 75: 0.1, 50: 0.25, 25: 0.45}[health]
    shirt = mix(n['shirt'], '#9a9aa0', grey)
    pants = mix(n['pants'], '#6a6a70', grey)
    trim = mix(n['trim'], '#bcbcc0', grey)
    s = HSW
    cx = 16
    slouch = {'low': 1.6, 'mid': 0, 'high': -0.4}[band]
    bw = {'low': 13, 'mid': 15, 'high': 18}[band]
    hy = 13.5 + slouch
    out = [E(16, 42.3, 10, 1.6, OUT, sw=0, opacity=0.22)]
    # legs
    out.append(R(cx - 5.3, 34, 4.3, 8.4, 2, pants, sw=s))
    out.append(R(cx + 1, 34, 4.3, 8.4, 2, pants, sw=s))
    # arms behind body; sick humans let them hang
    droop = {100: 0, 75: 6, 50: 14, 25: 22}[health]
    for side in (-1, 1):
        ax = cx + side * (bw / 2 + 0.8)
        out.append(G([E(0, 3.5, 2.5, 4.8, shirt, sw=s), C(0, 8, 2.2, skin, sw=s)],
                     transform=at(ax, 25 + slouch, rot=side * (-18 + droop))))
    # body
    out.append(R(cx - bw / 2, 23 + slouch, bw, 14 - slouch, 5, shirt, sw=s))
    if nation == 1:
        out.append(P('M%s %sl3 3.5 3-3.5' % (num(cx - 3), num(23.2 + slouch)), trim, sw=s * 0.8))
    elif nation == 2:
        out.append(L(cx, 24.5 + slouch, cx, 36, trim, 1.4))
        out.append(P('M%s %sh6' % (num(cx - 3), num(24 + slouch)), 'none', stroke=trim, sw=1.6))
    else:
        out.append(PL([(cx - bw / 2 + 1.5, 31), (cx - 3, 29), (cx, 31), (cx + 3, 29),
                       (cx + bw / 2 - 1.5, 31)], trim, 1.6))
    if band == 'high':   # little shield badge: the sturdy ones
        bx, by = cx + bw / 2 - 4.2, 27.3
        out.append(P('M%s %sl3 1v2.2q0 2.6-3 3.8q-3-1.2-3-3.8v-2.2z' % (num(bx), num(by - 1.6)),
                     GOLD[0], sw=1.1))
    # head
    head = [C(cx, hy, 10.5, skin, sw=s)]
    head.append(E(cx - 10.2, hy + 1.5, 1.6, 2.4, skin, sw=s))
    head.append(E(cx + 10.2, hy + 1.5, 1.6, 2.4, skin, sw=s))
    head.append(C(cx, hy, 10.5, skin, sw=0))
    head.extend(hair(nation, band, n['hair'][band], cx, hy))
    ey = hy + 1.2
    for side in (-1, 1):
        x = cx + side * 3.8
        if health == 25:
            head.append(P('M%s %sl2.6 2.6m0-2.6l-2.6 2.6' % (num(x - 1.3), num(ey - 1.3)),
                          'none', sw=1.5))
        elif health == 50 or band == 'low':
            head.append(E(x, ey + 0.4, 1.3, 1.2, OUT, sw=0))
            head.append(P('M%s %sh3' % (num(x - 1.6), num(ey - 0.4)), 'none', sw=1.3))
            if health == 50:
                head.append(E(x, ey + 2.6, 1.6, 0.7, '#6b8f3a', sw=0, opacity=0.5))
        else:
            head.append(E(x, ey, 1.35, 1.75, OUT, sw=0))
            head.append(C(x + 0.45, ey - 0.6, 0.5, WHITE, sw=0))
    if health in (100, 75):
        for side in (-1, 1):
            head.append(E(cx + side * 6.4, ey + 3, 1.7, 1, '#ff7a9a', sw=0, opacity=0.45))
    my = hy + 6
    if band == 'high' and health != 25:
        # mask over nose and mouth
        head.append(L(cx - 10, hy + 1, cx - 6, hy + 4.5, '#dbe6ee', 0.9))
        head.append(L(cx + 10, hy + 1, cx + 6, hy + 4.5, '#dbe6ee', 0.9))
        head.append(R(cx - 6.5, hy + 3.3, 13, 6.4, 3, '#eaf6ff', sw=1.3))
        head.append(P('M%s %sh8m-8 2h8' % (num(cx - 4), num(hy + 5.4)), 'none',
                      stroke='#a9c4d6', sw=0.8))
    else:
        if band == 'high':   # mask slipped down to the chin
            head.append(R(cx - 6, hy + 8, 12, 3.2, 1.6, '#eaf6ff', sw=1.2))
        if band == 'low':
            head.append(C(cx, hy + 3.6, 1.3, '#ff8a8a', sw=0))
            head.append(P('M%s %sq-1.2 1.8 0 2.6q1.2-0.8 0-2.6z' % (num(cx + 1.2), num(hy + 4.3)),
                          '#8fd3ff', sw=0.8))
        if health == 100:
            head.append(P('M%s %sq2.5 2.6 5 0' % (num(cx - 2.5), num(my - 0.6)), 'none', sw=1.3))
        elif health == 75:
            head.append(P('M%s %sh4' % (num(cx - 2), num(my)), 'none', sw=1.3))
        elif health == 50:
            head.append(P('M%s %sq1.2-1.2 2.4 0t2.4 0' % (num(cx - 2.4), num(my + 0.3)), 'none',
                          sw=1.3))
        else:
            head.append(P('M%s %sq2.5-1.6 5 0' % (num(cx - 2.5), num(my)), 'none', sw=1.3))
            head.append(P('M%s %sv1.6a1.3 1.3 0 0 0 2.6 0v-1.6z' % (num(cx), num(my - 0.5)),
                          '#ff6f8a', sw=1))
    if health == 75:   # cold sweat
        head.append(P('M%s %sq-1.6 2.4 0 3.2q1.6-0.8 0-3.2z' % (num(cx + 8.4), num(hy - 5)),
                      '#8fd3ff', sw=1))
    if health == 50:   # sick spots
        head.append(C(cx - 6.5, hy - 3.5, 1.1, '#6fae3a', sw=0))
        head.append(C(cx + 5.5, hy + 6.5, 0.9, '#6fae3a', sw=0))
    if health == 25:   # bandage across the head
        head.append(P('M%s %sL%s %sL%s %sL%s %sZ' % (num(cx - 10), num(hy - 3), num(cx + 9),
                                                       num(hy - 8.5), num(cx + 10.2),
                                                       num(hy - 5.5), num(cx - 9.6), num(hy)),
                      '#fbfbf2', sw=1.2))
        head.append(P('M%s %sl2 2m0-2l-2 2' % (num(cx + 3), num(hy - 6.8)), 'none',
                      stroke='#e24a4a', sw=1.1))
    tilt = {100: 0, 75: 0, 50: 7, 25: -10}[health] + (5 if band == 'low' else 0)
    out.append(G(head, transform='rotate(%s %s %s)' % (num(tilt), num(cx), num(hy + 9))))
    return G(out, transform=at(x0, y0)) if (x0 or y0) else out


# ---------------------------------------------------------------- outbreak bits

def splat(a, cx, cy, r, base, light, seed, drops=5, sw=SW):
    out = [P(blob_path(cx, cy, r, 16, 0.12, seed, spikes=0.45), base, sw=sw)]
    rnd = random.Random(seed + 7)
    for i in range(drops):
        ang = 2 * math.pi * (i + rnd.uniform(0.1, 0.6)) / drops
        d = r * rnd.uniform(1.45, 1.7)
        out.append(C(cx + d * math.cos(ang), cy + d * math.sin(ang), r * rnd.uniform(0.1, 0.17),
                     base, sw=sw * 0.8))
    out.append(P(blob_path(cx - r * 0.15, cy - r * 0.15, r * 0.5, 10, 0.15, seed + 1), light,
                 sw=0, opacity=0.6))
    out.append(shine(cx - r * 0.35, cy - r * 0.4, r * 0.22, r * 0.12))
    return out


def corpse(a, variant):
    skin, shirt, pants = ROT, '#8e94a6', '#5b6078'
    if variant == 2:
        skin, shirt, pants = '#f08a7a', '#d9453a', '#8a2a24'
    if variant == 3:
        skin, shirt, pants = '#9be07a', '#3f9e4a', '#276b30'
    out = [E(20, 22, 18, 4, OUT, sw=0, opacity=0.2)]
    s = HSW
    out.append(R(22, 15.5, 12, 3.6, 1.8, pants, sw=s))
    out.append(R(22, 19.5, 13, 3.6, 1.8, pants, sw=s))
    out.append(E(19, 24, 2.4, 1.8, skin, sw=s))
    out.append(R(11, 13.5, 14, 11, 4.5, shirt, sw=s))
    out.append(C(10, 11, 2.2, skin, sw=s))
    out.append(C(9, 16, 8, skin, sw=s))
    for x in (6.2, 11.8):
        out.append(P('M%s %sl2.4 2.4m0-2.4l-2.4 2.4' % (num(x - 1.2), num(13.3)), 'none', sw=1.5))
    out.append(P('M6.5 19.5q2.5-1.3 5 0', 'none', sw=1.3))
    out.append(P('M9.2 19.2v2a1.2 1.2 0 0 0 2.4 0v-2z', '#ff6f8a', sw=1))
    return out


def bubble(a, content):
    """Speech bubble frame (90x56) with the pictogram group centred at (45, 23)."""
    d = ('M16 4H74Q86 4 86 16V30Q86 42 74 42H30L18 53L21 42H16Q4 42 4 30V16Q4 4 16 4Z')
    return [P('M18 6H76Q88 6 88 18V32Q88 44 76 44H32L20 55L23 44H18Q6 44 6 32V18Q6 6 18 6Z',
              OUT, sw=0, opacity=0.18),
            P(d, WHITE, sw=2.4), E(22, 10, 8, 2.5, '#e6f2ff', sw=0),
            G(flatten([content]), transform=at(45, 23))]


# Wordless remarks; each pictogram fits a box of about 60 x 30 around (0, 0).
S2 = 2.0


def p_heart(x=0, y=0, fill='#ff5a7a'):
    return P('M%s %sc-3-4-12-4-12 3c0 6 8 9 12 13c4-4 12-7 12-13c0-7-9-7-12-3z'
             % (num(x), num(y - 6)), fill, sw=S2)


def p_skull(x=0, y=0, s=1.0, sw=S2):
    return G([P('M-9 1C-9-8-4-12 0-12S9-8 9 1C9 4 6 5 5 6V9H-5V6C-6 5-9 4-9 1Z', '#f4f1e6',
                sw=sw),
              E(-3.8, -1.5, 2.8, 3.2, OUT, sw=0), E(3.8, -1.5, 2.8, 3.2, OUT, sw=0),
              P('M0 2l-1.5 3h3z', OUT, sw=0),
              L(-2, 6.5, -2, 9, OUT, 1.2), L(2, 6.5, 2, 9, OUT, 1.2)],
             transform=at(x, y, s))


def p_snowflake(x=0, y=0, s=1.0, col='#5fb8ff'):
    arms = []
    for i in range(6):
        arms.append(G([L(0, 0, 0, -12, OUT, 5), L(-3.5, -8.5, 0, -6, OUT, 4),
                       L(3.5, -8.5, 0, -6, OUT, 4)], transform='rotate(%d)' % (i * 60)))
    for i in range(6):
        arms.append(G([L(0, 0, 0, -12, col, 2.2), L(-3.5, -8.5, 0, -6, col, 1.8),
                       L(3.5, -8.5, 0, -6, col, 1.8)], transform='rotate(%d)' % (i * 60)))
    return G(arms, transform=at(x, y, s))


def p_sun(x=0, y=0, s=1.0):
    rays = [G([P('M-2.5-10L0-15L2.5-10Z', '#ffb52e', sw=1.6)], transform='rotate(%d)' % (i * 45))
            for i in range(8)]
    return G(rays + [C(0, 0, 8.5, '#ffd23f', sw=S2), C(-3, -1, 1, OUT, sw=0),
                     C(3, -1, 1, OUT, sw=0), P('M-3 2.5q3 2.5 6 0', 'none', sw=1.4)],
             transform=at(x, y, s))


def p_drop(x=0, y=0, s=1.0, col='#6cc6ff'):
    return G([P('M0-11C3-6 7-2 7 3A7 7 0 0 1-7 3C-7-2-3-6 0-11Z', col, sw=S2),
              E(-2.5, 2, 1.6, 3, WHITE, sw=0, opacity=0.7)], transform=at(x, y, s))


def p_pill(x=0, y=0, rot=-35):
    return G([P('M-12-5H0V5H-12A5 5 0 0 1-12-5Z', '#ff5a5a', sw=S2),
              P('M0-5H12A5 5 0 0 1 12 5H0Z', '#ffffff', sw=S2),
              E(-8, -2, 3, 1, WHITE, sw=0, opacity=0.7)], transform=at(x, y, rot=rot))


def p_thermo(x=0, y=0, rot=30):
    return G([P('M-3-12A3 3 0 0 1 3-12V3A6 6 0 1 1-3 3Z', WHITE, sw=S2),
              L(0, -8, 0, 5, '#ff4a4a', 2.6), C(0, 7, 3.6, '#ff4a4a', sw=0),
              L(3, -8, 5.5, -8, OUT, 1.2), L(3, -4, 5.5, -4, OUT, 1.2), L(3, 0, 5.5, 0, OUT, 1.2)],
             transform=at(x, y, rot=rot))


def p_mask(x=0, y=0):
    return G([P('M-16-2Q-21 0-16 6', 'none', sw=1.6), P('M16-2Q21 0 16 6', 'none', sw=1.6),
              P('M-13-7Q0-10 13-7V5Q0 12-13 5Z', '#eaf6ff', sw=S2),
              P('M-9-3H9M-9 1H9M-8 5H8', 'none', stroke='#9ec0d8', sw=1.2)],
             transform=at(x, y))


def p_note(x=0, y=0):
    return G([P('M-4 8V-10L10-13V5', 'none', sw=2.4),
              E(-7, 8, 4, 3, '#8e6bff', sw=S2, transform='rotate(-20 -7 8)'),
              E(7, 5, 4, 3, '#8e6bff', sw=S2, transform='rotate(-20 7 5)'),
              P('M-4-10L10-13V-8L-4-5Z', OUT, sw=1)], transform=at(x, y))


def p_z(x, y, s):
    return PL([(x - s, y - s), (x + s, y - s), (x - s, y + s), (x + s, y + s)], '#5a7bff', 2.4)


def p_bulb(x=0, y=0):
    return G([P('M-5 5C-5 1-9-1-9-5A9 9 0 0 1 9-5C9-1 5 1 5 5Z', '#ffe45a', sw=S2),
              R(-5, 5, 10, 5, 1.5, '#b8b8c8', sw=S2), L(-10, -14, -7, -11, '#ffb52e', 2),
              L(10, -14, 7, -11, '#ffb52e', 2), L(0, -17, 0, -15, '#ffb52e', 2),
              E(-3.5, -6, 2, 3, WHITE, sw=0, opacity=0.7)], transform=at(x, y))


def p_no_virus(a, x=0, y=0):
    return G([virus(a, 0, 0, 8, 4, face='none', spikes=6),
              C(0, 0, 13, 'none', stroke='#e8352e', sw=3), L(-9, 9, 9, -9, '#e8352e', 3)],
             transform=at(x, y))


def p_clock(x=0, y=0):
    return G([C(0, 0, 12, WHITE, sw=S2), L(0, 0, 0, -8, OUT, 2), L(0, 0, 6, 2, OUT, 2),
              C(0, 0, 1.5, OUT, sw=0), P('M-12-9l-4-4m28 4l4-4', 'none', sw=2)],
             transform=at(x, y))


def p_cry(x=0, y=0):
    return G([C(0, 0, 12, '#ffd23f', sw=S2), P('M-6-3q2-2 4 0m4 0q2-2 4 0', 'none', sw=1.6),
              P('M-4 6q4-4 8 0', 'none', sw=1.6),
              P('M-5-1q-2 4 0 6q2-2 0-6z', '#6cc6ff', sw=1),
              P('M5-1q-2 4 0 6q2-2 0-6z', '#6cc6ff', sw=1)], transform=at(x, y))


def p_rice_ball(x=0, y=0):
    return G([P('M0-13C5-13 14 3 12 7C10 11-10 11-12 7C-14 3-5-13 0-13Z', WHITE, sw=S2),
              R(-6, 0, 12, 10, 1.5, '#2e4a3a', sw=S2), C(-4, -5, 0.9, OUT, sw=0),
              C(4, -5, 0.9, OUT, sw=0), P('M-2-2q2 1.6 4 0', 'none', sw=1.2)],
             transform=at(x, y))


def p_burger(x=0, y=0):
    return G([P('M-13-1C-13-14 13-14 13-1Z', '#f2a53b', sw=S2),
              P('M-14 1Q-7 5 0 1T14 1', 'none', stroke='#4fbf4f', sw=3),
              R(-13, 2, 26, 4.5, 2, '#8a4a2a', sw=S2),
              P('M-13 8H13Q13 12 9 12H-9Q-13 12-13 8Z', '#f2a53b', sw=S2),
              C(-5, -8, 0.8, WHITE, sw=0), C(2, -10, 0.8, WHITE, sw=0), C(6, -6, 0.8, WHITE, sw=0)],
             transform=at(x, y))


def p_maple(x=0, y=0, s=1.0, col='#e8352e', sw=S2):
    pts = [(0, -14), (3, -8), (7, -10), (6, -3), (12, -6), (10, 0), (13, 2), (6, 5), (7, 9),
           (1, 7), (1, 14), (-1, 14), (-1, 7), (-7, 9), (-6, 5), (-13, 2), (-10, 0), (-12, -6),
           (-6, -3), (-7, -10), (-3, -8)]
    return G([PG(pts, col, sw=sw)], transform=at(x, y, s))


def p_moose(x=0, y=0):
    return G([P('M-6-6L-16-12L-14-6L-18-8L-13-2L-6-2Z', '#c98a4a', sw=1.8),
              P('M6-6L16-12L14-6L18-8L13-2L6-2Z', '#c98a4a', sw=1.8),
              P('M-6-5Q0-9 6-5L5 8Q0 14-5 8Z', '#8a5a32', sw=S2),
              C(-3, -1, 1, OUT, sw=0), C(3, -1, 1, OUT, sw=0),
              E(-1.5, 8, 1, 0.8, OUT, sw=0), E(1.5, 8, 1, 0.8, OUT, sw=0)], transform=at(x, y))


def p_pancake(x=0, y=0):
    return G([E(0, 8, 14, 4, '#e0a050', sw=S2), E(0, 3, 13, 4, '#f0b860', sw=S2),
              E(0, -2, 12, 4, '#f6c670', sw=S2),
              P('M-8-3Q-6 4-4 1Q0 5 2 0Q6 4 8-3Z', '#b5651d', sw=0),
              R(-3, -8, 6, 4, 1, '#fff3a0', sw=1.5)], transform=at(x, y))


def p_sky(x=0, y=0):
    return G([R(-10, -14, 9, 28, 1, '#8fb8e8', sw=S2), R(1, -8, 10, 22, 1, '#b0c8f0', sw=S2),
              L(-10, 14, 11, 14, OUT, 2)] +
             [R(-8 + c * 4, -11 + r * 5, 2, 2.5, 0, '#fff3a0', sw=0) for c in range(2) for r in range(5)] +
             [R(3 + c * 4, -5 + r * 5, 2, 2.5, 0, '#fff3a0', sw=0) for c in range(2) for r in range(4)],
             transform=at(x, y))


def p_hat(x=0, y=0):
    return G([P('M-12 0C-12-14 12-14 12 0Z', '#7a4a2a', sw=S2),
              R(-14, -1, 28, 6, 3, '#e8d8c0', sw=S2),
              P('M-13 3Q-16 10-12 12Q-9 10-9 4Z', '#e8d8c0', sw=S2),
              P('M13 3Q16 10 12 12Q9 10 9 4Z', '#e8d8c0', sw=S2),
              star(0, -6, 3.2, '#ff4a4a', sw=1)], transform=at(x, y))


def p_tea(x=0, y=0):
    return G([P('M-10-4H8V3Q8 10 0 10H-2Q-10 10-10 3Z', '#ffffff', sw=S2),
              P('M8-2Q14-2 13 3Q12 6 8 5', 'none', sw=S2),
              E(-1, -4, 9, 1.5, '#b5651d', sw=0), E(-1, 12, 13, 2, '#ffd23f', sw=S2),
              P('M-5-8q-2-3 0-5m5 5q-2-3 0-5', 'none', stroke='#a0a8b8', sw=1.5),
              P('M-7 2h4', 'none', stroke='#e8352e', sw=2)], transform=at(x, y))


def p_bear(x=0, y=0):
    return G([C(-9, -8, 4.5, '#8a5a32', sw=S2), C(9, -8, 4.5, '#8a5a32', sw=S2),
              C(0, 0, 12, '#a06a3a', sw=S2), E(0, 5, 6, 4.5, '#e8c8a0', sw=1.5),
              C(-4.5, -2, 1.3, OUT, sw=0), C(4.5, -2, 1.3, OUT, sw=0),
              E(0, 3, 2.2, 1.5, OUT, sw=0), P('M-2 6.5q2 1.5 4 0', 'none', sw=1.2)],
             transform=at(x, y))


def p_cloud(x=0, y=0):
    return G([P('M-12 4A5 5 0 0 1-9-5A7 7 0 0 1 4-8A6 6 0 0 1 13 0A4 4 0 0 1 11 4Z',
                '#c8d4e8', sw=S2),
              L(-7, 8, -9, 13, '#5fb8ff', 2.2), L(0, 8, -2, 13, '#5fb8ff', 2.2),
              L(7, 8, 5, 13, '#5fb8ff', 2.2)], transform=at(x, y - 2))


def p_umbrella(x=0, y=0):
    return G([P('M-14 0A14 13 0 0 1 14 0Q11-3 7 0Q3-3 0 0Q-3-3-7 0Q-11-3-14 0Z', '#ff7ab0',
                sw=S2), P('M0 0V9Q0 13-4 12', 'none', sw=2.2), L(0, -13, 0, -15, OUT, 2)],
             transform=at(x, y + 1))


def p_lantern(x=0, y=0):
    return G([L(0, -15, 0, -12, OUT, 2), R(-6, -12, 12, 3, 1, '#ffd23f', sw=1.6),
              E(0, 0, 11, 9.5, '#e8352e', sw=S2), R(-6, 9, 12, 3, 1, '#ffd23f', sw=1.6),
              P('M-4-8Q-7 0-4 8M4-8Q7 0 4 8M0-9V9', 'none', stroke='#a31c12', sw=1.2),
              L(-2, 12, -3, 16, '#ffd23f', 1.5), L(2, 12, 3, 16, '#ffd23f', 1.5),
              E(-5, -3, 2, 3, WHITE, sw=0, opacity=0.35)], transform=at(x, y))


def p_sneeze(x=0, y=0):
    return G([P('M-16 6Q-16-8-6-8Q0-8 0 0Q0 8-6 8Q-12 8-16 6Z', '#ffd8b8', sw=S2),
              C(-3, 4, 1.6, OUT, sw=0)] +
             [C(4 + 3 * i, -6 + (i * 7) % 13, 1.5 + (i % 3) * 0.5, '#a8e07a', sw=1.2)
              for i in range(6)] +
             [L(6, 0, 14, 0, '#8fd3ff', 1.8), L(6, -4, 13, -8, '#8fd3ff', 1.8),
              L(6, 4, 13, 8, '#8fd3ff', 1.8)], transform=at(x, y))


def p_dollar(x=0, y=0):
    return G([C(0, 0, 13, '#7fd36a', sw=S2), C(0, 0, 10, 'none', stroke='#3e8e34', sw=1.2),
              ctext('$', 0, 0, 18, fill='#2d6a26')], transform=at(x, y))


def p_syringe(x=0, y=0, s=1.0, rot=-40, col='#7fd0ff'):
    return G([R(-10, -4, 16, 8, 2, '#ffffff', sw=S2), R(-8, -2, 9, 4, 0, col, sw=0),
              L(6, 0, 14, 0, OUT, 2), R(-14, -6, 3, 12, 1, '#b8b8c8', sw=1.6),
              L(-11, 0, -10, 0, OUT, 2), L(-6, -4, -6, -1, OUT, 1.2), L(-2, -4, -2, -1, OUT, 1.2),
              L(2, -4, 2, -1, OUT, 1.2)], transform=at(x, y, s, rot))


def remark(a, k):
    if k == 0:
        return text('?!', 0, 10, 28, fill='#ff7a3a', outline=4)
    if k == 1:
        return text('!!!', 0, 10, 28, fill='#e8352e', outline=4)
    if k == 16:   # a grumpy scribble of symbols, no language in it
        return [P('M-24-12l4 3m44-3l-4 3m-40 17l4-2m40 2l-4-2', 'none', stroke='#e8352e',
                  sw=1.6), text('#@%!', 0, 8, 20, fill='#e8352e', outline=3.5)]
    if k == 18:
        return [p_z(-12, 6, 4), p_z(0, -1, 5.5), p_z(14, -8, 7)]
    table = {
        2: lambda: p_sneeze(),
        3: lambda: [p_heart(-8, 2), G([p_heart(0, 0)], transform=at(14, -4, 0.6))],
        4: lambda: p_skull(),
        5: lambda: [p_pill(-8, 0), p_pill(10, 0, 40)],
        6: lambda: [p_thermo(-4, 0), P('M8-8l4 4-4 4', 'none', stroke='#ff4a4a', sw=2),
                    P('M14-8l4 4-4 4', 'none', stroke='#ff4a4a', sw=2)],
        7: lambda: p_rice_ball(),
        8: lambda: p_mask(),
        9: lambda: p_burger(),
        10: lambda: p_maple(),
        11: lambda: p_moose(),
        12: lambda: p_pancake(),
        13: lambda: [p_drop(-6, 0), p_drop(10, -3, 0.6)],
        14: lambda: p_sun(),
        15: lambda: p_note(),
        17: lambda: p_sky(),
        19: lambda: p_bulb(),
        20: lambda: p_no_virus(a),
        21: lambda: p_dollar(),
        22: lambda: p_cry(),
        23: lambda: p_clock(),
        24: lambda: p_snowflake(),
        25: lambda: p_hat(),
        26: lambda: p_tea(),
        27: lambda: p_bear(),
        28: lambda: p_cloud(),
        29: lambda: p_umbrella(),
        30: lambda: p_lantern(),
    }
    return table[k]()


# ---------------------------------------------------------------- stat symbols
# One drawing per stat, in a 24 x 24 box centred on (0, 0); used by the
# labels, the type bonus icons and the achievements, so they always match.

STATS = ('damage', 'infections', 'spread', 'reduction', 'complexity')
STAT_TINT = {'damage': '#ffd6d2', 'infections': '#d6ecff', 'spread': '#ffe9c2',
             'reduction': '#dff3d6', 'complexity': '#eadcff', 'free_point': '#fff3b0'}


def helix(a, cx, cy, h, w, c1, c2, rung='#ffffff', sw=2.0, turns=1.5):
    """Two intertwined strands with rungs, drawn back strand first."""
    n = 24
    def strand(phase):
        pts = []
        for i in range(n + 1):
            t = i / n
            y = cy - h / 2 + h * t
            x = cx + w / 2 * math.sin(2 * math.pi * turns * t + phase)
            pts.append((x, y))
        return pts
    s1, s2 = strand(0), strand(math.pi)
    out = []
    for i in range(2, n - 1, 3):
        out.append(L(s1[i][0], s1[i][1], s2[i][0], s2[i][1], OUT, sw + 2))
        out.append(L(s1[i][0], s1[i][1], s2[i][0], s2[i][1], rung, sw))
    for pts, col in ((s2, c2), (s1, c1)):
        out.append(PL(pts, OUT, sw * 2.2))
        out.append(PL(pts, col, sw * 1.1))
    return out


def stat_symbol(a, kind, x=0, y=0, s=1.0):
    if kind == 'damage':   # a fang dripping
        g = [P('M0-12C4-6 10-1 10 4A10 10 0 0 1-10 4C-10-1-4-6 0-12Z', '#ff4a4a', sw=SW),
             PG([(2, -6), (-4, 3), (0, 3), (-2, 10), (5, 0), (1, 0)], '#fff3a0', sw=1.4),
             E(-5, 2, 1.8, 3.2, WHITE, sw=0, opacity=0.6)]
    elif kind == 'infections':
        g = [p_syringe(0, 0, 1.0, -45, '#7fe07a')]
    elif kind == 'spread':
        g = [C(0, 0, 4.5, '#ff8a3a', sw=SW)]
        for i in range(8):
            ang = math.radians(i * 45)
            r = 8.5 if i % 2 == 0 else 10
            g.append(C(r * math.cos(ang), r * math.sin(ang), 2.4 if i % 2 == 0 else 1.7,
                       '#ffb52e', sw=1.5))
    elif kind == 'reduction':
        g = [P('M0-11L10-7V0C10 6 5 10 0 12C-5 10-10 6-10 0V-7Z', '#5fb8ff', sw=SW),
             P('M0-11L10-7V0C10 6 5 10 0 12Z', '#3f8fe0', sw=0),
             P('M0-11L10-7V0C10 6 5 10 0 12C-5 10-10 6-10 0V-7Z', 'none', sw=SW),
             PL([(1, -10), (-2, -4), (2, 0), (-1, 5)], OUT, 2)]
    elif kind == 'complexity':
        teeth = []
        for i in range(8):
            teeth.append(G([R(-1.8, -9.5, 3.6, 4, 1, '#b8a0ff', sw=1.4)],
                           transform='rotate(%d)' % (i * 45)))
        g = [G(teeth + [C(0, 0, 7, '#b8a0ff', sw=1.6), C(0, 0, 2.5, WHITE, sw=1.4)],
               transform=at(5, -5, 0.75)),
             P('M-9-10H-3V-4L2 8Q3 11 0 11H-12Q-15 11-14 8L-9-4Z', '#eaf6ff', sw=SW),
             P('M-11 3H0L2 8Q3 11 0 11H-12Q-15 11-14 8Z', '#a05aff', sw=0),
             P('M-9-10H-3V-4L2 8Q3 11 0 11H-12Q-15 11-14 8L-9-4Z', 'none', sw=SW),
             C(-7, 6, 1.2, WHITE, sw=0), C(-3, 8, 0.8, WHITE, sw=0)]
    elif kind == 'free_point':
        g = [C(0, 0, 11, '#ffe45a', sw=0, opacity=0.5)] + helix(a, 0, 0, 22, 12, '#ff5a7a',
                                                                  '#5a7bff', sw=1.6, turns=1)
    return G(g, transform=at(x, y, s))


def dna_pickup(a, w, h, golden):
    cx, cy = w / 2, h / 2
    glow = a.rad([(0, '#fff7a8' if golden else '#c8ffb0', 0.95),
                  (1, '#fff7a8' if golden else '#c8ffb0', 0)])
    out = [E(cx, cy, w / 2, h / 2, glow, sw=0)]
    if golden:
        out += helix(a, cx, cy + 2, h * 0.72, w * 0.5, GOLD[0], '#ffb52e', rung=GOLD[1], sw=2.2)
        out.append(star(cx, 9, 7.5, GOLD[0], sw=2))
        out.append(star(cx + 13, cy + 12, 3.5, WHITE, sw=1.2))
        out.append(star(cx - 13, cy - 5, 2.8, WHITE, sw=1.2))
    else:
        out += helix(a, cx, cy, h * 0.78, w * 0.55, '#ff5a7a', '#5a7bff', sw=1.8)
        out.append(star(cx + 10, 7, 3, WHITE, sw=1))
    return out


def stopwatch(a, cx, cy, r, face='#ffffff', sw=SW):
    return [R(cx - r * 0.22, cy - r * 1.32, r * 0.44, r * 0.3, 1.5, '#b8b8c8', sw=sw),
            L(cx + r * 0.75, cy - r * 0.75, cx + r * 0.92, cy - r * 0.92, OUT, sw * 2.4),
            C(cx, cy, r, '#ff8a3a', sw=sw), C(cx, cy, r * 0.78, face, sw=sw * 0.8)]


# ---------------------------------------------------------------- buttons

def button_base(a, w, h, col, rx=None):
    """Candy button: outlined rounded square, lighter top, darker lip."""
    rx = rx if rx is not None else min(w, h) * 0.28
    top = a.lin([(0, mix(col, '#ffffff', 0.35)), (1, col)])
    return [R(3, 5, w - 6, h - 7, rx, mix(col, OUT, 0.45), sw=SW),
            R(3, 3, w - 6, h - 8, rx, top, sw=SW),
            R(3 + rx * 0.5, 6, w - 6 - rx, (h - 8) * 0.22, (h - 8) * 0.11, WHITE, sw=0,
              opacity=0.35)]


def round_base(a, cx, cy, r, col):
    top = a.lin([(0, mix(col, '#ffffff', 0.35)), (1, col)])
    return [C(cx, cy + 2, r, mix(col, OUT, 0.45), sw=SW), C(cx, cy, r, top, sw=SW),
            shine(cx - r * 0.35, cy - r * 0.5, r * 0.35, r * 0.16)]


def globe(a, cx, cy, r, sw=SW):
    sea = a.rad([(0, '#9fe0ff'), (1, '#3f8fe0')], cx=0.4, cy=0.35, r=0.7)
    land = '#6fcf5a'
    k = r / 20
    out = [C(cx, cy, r, sea, sw=sw),
           G([P('M-14-8Q-8-16 0-14Q4-10 0-6Q-4-2-8-4Q-12 2-16 0Z', land, sw=sw / k * 0.7),
              P('M4 0Q10-4 16 2Q14 10 6 14Q2 8 4 0Z', land, sw=sw / k * 0.7),
              P('M4-16Q10-16 14-10L10-8Z', land, sw=sw / k * 0.7)], transform=at(cx, cy, k)),
           C(cx, cy, r, 'none', sw=sw), shine(cx - r * 0.4, cy - r * 0.5, r * 0.3, r * 0.14)]
    return out


def tick(cx, cy, s, col='#3fcf4a'):
    return [PL([(cx - s, cy), (cx - s * 0.3, cy + s * 0.7), (cx + s, cy - s * 0.8)], OUT, s * 0.75),
            PL([(cx - s, cy), (cx - s * 0.3, cy + s * 0.7), (cx + s, cy - s * 0.8)], col, s * 0.38)]


def circ_arrow(cx, cy, r, col, sw=SW, w=5, start=-60, sweep=280):
    a0, a1 = math.radians(start), math.radians(start + sweep)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    arc = 'M%s %sA%s %s 0 1 1 %s %s' % (num(x0), num(y0), num(r), num(r), num(x1), num(y1))
    # arrow head tangent at the end
    tx, ty = -math.sin(a1), math.cos(a1)
    nx, ny = math.cos(a1), math.sin(a1)
    hl = w * 1.4
    head = [(x1 + nx * hl, y1 + ny * hl), (x1 + tx * hl * 1.3, y1 + ty * hl * 1.3),
            (x1 - nx * hl, y1 - ny * hl)]
    return [P(arc, 'none', stroke=OUT, sw=w + sw * 2), P(arc, 'none', stroke=col, sw=w),
            PG(head, col, sw=sw)]


def medal(a, cx, cy, r, tier, sw=SW):
    cols = [('#d98a4a', '#ffc08a'), ('#b8c0cc', '#f0f4fa'), ('#ffc21a', '#fff0a0'),
            ('#6fd8d0', '#d8fffa'), ('#8fd8ff', '#ffffff')][tier]
    out = [P('M%s %sL%s %sL%s %sL%s %sZ' % (num(cx - r * 0.9), num(cy - r * 2.1),
                                             num(cx - r * 0.1), num(cy - r * 0.6),
                                             num(cx + r * 0.5), num(cy - r * 0.9),
                                             num(cx - r * 0.2), num(cy - r * 2.1)),
             '#5a7bff', sw=sw),
           P('M%s %sL%s %sL%s %sL%s %sZ' % (num(cx + r * 0.9), num(cy - r * 2.1),
                                             num(cx + r * 0.1), num(cy - r * 0.6),
                                             num(cx - r * 0.5), num(cy - r * 0.9),
                                             num(cx + r * 0.2), num(cy - r * 2.1)),
             '#e8352e', sw=sw)]
    fill = a.rad([(0, cols[1]), (1, cols[0])], cx=0.4, cy=0.35, r=0.7)
    out.append(C(cx, cy, r, fill, sw=sw))
    out.append(C(cx, cy, r * 0.72, 'none', stroke=mix(cols[0], OUT, 0.3), sw=sw * 0.6))
    if tier == 4:
        gem = [(cx - r * 0.5, cy - r * 0.2), (cx - r * 0.25, cy - r * 0.5),
               (cx + r * 0.25, cy - r * 0.5), (cx + r * 0.5, cy - r * 0.2), (cx, cy + r * 0.5)]
        out.append(PG(gem, '#bff0ff', sw=sw * 0.7))
        out.append(PL([(cx - r * 0.5, cy - r * 0.2), (cx + r * 0.5, cy - r * 0.2)], OUT, sw * 0.5))
    else:
        out.append(star(cx, cy + r * 0.03, r * 0.45, mix(cols[0], '#ffffff', 0.5), sw=sw * 0.6))
    out.append(shine(cx - r * 0.35, cy - r * 0.45, r * 0.28, r * 0.13))
    return out


def trophy(a, cx, cy, s, sw=SW):
    body = a.lin([(0, GOLD[1]), (1, GOLD[0])], x1=0, y1=0, x2=1, y2=0)
    return G([P('M-10-10Q-18-10-16-3Q-14 3-7 3', 'none', sw=sw * 2.2 / s),
              P('M10-10Q18-10 16-3Q14 3 7 3', 'none', sw=sw * 2.2 / s),
              P('M-10-10Q-18-10-16-3Q-14 3-7 3', 'none', stroke=GOLD[0], sw=sw / s),
              P('M10-10Q18-10 16-3Q14 3 7 3', 'none', stroke=GOLD[0], sw=sw / s),
              P('M-11-13H11V-4Q11 7 0 8Q-11 7-11-4Z', body, sw=sw / s),
              R(-2.5, 7, 5, 5, 0, GOLD[2], sw=sw / s), R(-8, 11, 16, 5, 1.5, '#8a5a32', sw=sw / s),
              star(0, -4, 4.5, WHITE, sw=sw / s * 0.6)],
             transform=at(cx, cy, s))


def padlock(cx, cy, s, sw=SW):
    return G([P('M-6-2V-7A6 6 0 0 1 6-7V-2', 'none', sw=(sw * 2.2 + 3.4) / s),
              P('M-6-2V-7A6 6 0 0 1 6-7V-2', 'none', stroke='#c8ccd8', sw=3.4 / s),
              R(-9, -2, 18, 14, 3, GOLD[0], sw=sw / s), C(0, 4, 2, OUT, sw=0),
              L(0, 4, 0, 8, OUT, 2 / s)], transform=at(cx, cy, s))


# ---------------------------------------------------------------- scenery motifs

def cactus(x, y, s=1.0, sw=SW):
    c = '#5fbf5a'
    return G([P('M-4 0V-26A4 4 0 0 1 4-26V0Z', c, sw=sw / s),
              P('M-4-12H-9A3 3 0 0 1-12-15V-20A2.5 2.5 0 0 1-7-20V-17H-4', c, sw=sw / s),
              P('M4-16H9A3 3 0 0 0 12-19V-23A2.5 2.5 0 0 0 7-23V-21H4', c, sw=sw / s),
              L(0, -24, 0, -3, '#8fe08a', 1.5 / s)], transform=at(x, y, s))


def palm(x, y, s=1.0, sw=SW):
    leaves = []
    for ang in (-160, -120, -60, -20, -90):
        leaves.append(G([P('M0 0Q10-8 22-2Q12-3 0 0Z', '#3fbf5a', sw=sw / s)],
                        transform='translate(4 -34) rotate(%d)' % (ang + 90)))
    return G([P('M-2 0Q0-18 3-34L6-34Q4-18 3 0Z', '#b5773a', sw=sw / s)] + leaves +
             [C(3, -33, 2.5, '#8a5a32', sw=sw / s * 0.8), C(6, -31, 2.5, '#8a5a32', sw=sw / s * 0.8)],
             transform=at(x, y, s))


def pine(x, y, s=1.0, snow=False, sw=SW):
    g = [R(-2.5, -6, 5, 7, 1, '#8a5a32', sw=sw / s)]
    for i, (w, top) in enumerate(((13, -22), (11, -32), (8, -40))):
        g.append(PG([(-w, top + 16), (0, top), (w, top + 16)], '#2f8f5a', sw=sw / s))
        if snow:
            g.append(P('M%s %sL0 %sL%s %sQ0 %s %s %sZ' % (num(-w * 0.45), num(top + 7), num(top),
                                                          num(w * 0.45), num(top + 7),
                                                          num(top + 5), num(-w * 0.45),
                                                          num(top + 7)), WHITE, sw=0))
    return G(g, transform=at(x, y, s))


def house(x, y, s=1.0, wall='#ffe0b8', roof='#e8573a', sw=SW):
    return G([R(-12, -16, 24, 16, 1, wall, sw=sw / s),
              PG([(-15, -15), (0, -28), (15, -15)], roof, sw=sw / s),
              R(-3, -9, 6, 9, 1, '#a86a3a', sw=sw / s * 0.8),
              R(5, -12, 5, 5, 0.5, '#aee0ff', sw=sw / s * 0.8),
              R(-10, -12, 5, 5, 0.5, '#aee0ff', sw=sw / s * 0.8)], transform=at(x, y, s))


def tower(x, y, w, h, col='#9fb0cc', sw=SW, lit='#fff3a0', seed=0):
    rnd = random.Random(seed)
    g = [R(x - w / 2, y - h, w, h, 1.5, col, sw=sw)]
    for r in range(int((h - 8) // 9)):
        for c in range(int((w - 4) // 7)):
            if rnd.random() < 0.7:
                g.append(R(x - w / 2 + 3 + c * 7, y - h + 5 + r * 9, 3.5, 4.5, 0.5, lit, sw=0))
    return g


def cloud(x, y, s=1.0, fill=WHITE, sw=SW, op=None):
    return G([P('M-16 6A7 7 0 0 1-12-6A9 9 0 0 1 4-10A8 8 0 0 1 16-2A6 6 0 0 1 14 6Z', fill,
                sw=sw / s)], transform=at(x, y, s), opacity=op)


def dunes(y, w, col1, col2, sw=SW, bottom=None):
    b = bottom if bottom is not None else y + 400
    return [P('M0 %sQ%s %s %s %sT%s %sV%sH0Z' % (num(y + 8), num(w * 0.25), num(y - 10),
                                                num(w * 0.5), num(y + 4), num(w),
                                                num(y + 2), num(b)), col1, sw=sw),
            P('M0 %sQ%s %s %s %sT%s %sV%sH0Z' % (num(y + 20), num(w * 0.35), num(y + 6),
                                                num(w * 0.7), num(y + 18), num(w),
                                                num(y + 12), num(b)), col2, sw=sw)]


CLIMATE_SKY = {1: ('#fff2c8', '#ffd98a'), 2: ('#d8fbff', '#9fe6e0'), 3: ('#eef6ff', '#c8ddf5'),
               4: ('#e8f6ff', '#b8e0ff'), 5: ('#eef0f8', '#c8d0e4')}
CLIMATE_GROUND = {1: ('#f6d98f', '#e8bd62'), 2: ('#8fe07a', '#5fc25a'), 3: ('#fbfdff', '#dbe8f8'),
                  4: ('#a8e27a', '#7ccb5a'), 5: ('#c8ccd8', '#aab0c2')}


def climate_scene(a, climate, w, h, sw=SW):
    """Small landscape for icons, filling 0..w x 0..h."""
    sky = a.lin([(0, CLIMATE_SKY[climate][0]), (1, CLIMATE_SKY[climate][1])])
    g0, g1 = CLIMATE_GROUND[climate]
    gy = h * 0.66
    out = [R(0, 0, w, h, 0, sky, sw=0)]
    if climate == 1:
        out += [C(w * 0.75, h * 0.25, h * 0.13, '#ffd23f', sw=sw)]
        out += dunes(gy - 6, w, g0, g1, sw, h)
        out += [cactus(w * 0.3, gy + 12, h / 80, sw), cactus(w * 0.78, gy + 16, h / 130, sw)]
    elif climate == 2:
        out += [C(w * 0.78, h * 0.22, h * 0.11, '#ffd23f', sw=sw),
                R(0, gy - 6, w, h - gy + 6, 0, '#5fc8f0', sw=sw),
                P('M0 %sQ%s %s %s %sV%sH0Z' % (num(gy + 4), num(w * 0.5), num(gy - 4),
                                              num(w), num(gy + 10), num(h)),
                  '#f6e09a', sw=sw),
                palm(w * 0.3, gy + 18, h / 90, sw)]
    elif climate == 3:
        out += [P('M0 %sL%s %sL%s %sL%s %sL%s %sV%sH0Z' % (
            num(gy), num(w * 0.25), num(gy - h * 0.3), num(w * 0.5), num(gy - 4),
            num(w * 0.72), num(gy - h * 0.24), num(w), num(gy), num(h)), '#d8e6f8', sw=sw),
                R(0, gy, w, h - gy, 0, g0, sw=sw),
                pine(w * 0.28, gy + 14, h / 100, True, sw), pine(w * 0.7, gy + 18, h / 80, True, sw)]
        out += [p_snowflake(w * (0.15 + 0.3 * i), h * (0.15 + 0.08 * (i % 2)), h / 220)
                for i in range(3)]
    elif climate == 4:
        out += [cloud(w * 0.3, h * 0.22, h / 110, sw=sw),
                P('M0 %sQ%s %s %s %sT%s %sV%sH0Z' % (num(gy), num(w * 0.3), num(gy - 10),
                                                    num(w * 0.6), num(gy), num(w),
                                                    num(gy - 4), num(h)), g0, sw=sw),
                house(w * 0.62, gy + 8, h / 80, sw=sw),
                P('M%s %sQ%s %s %s %s' % (num(w * 0.2), num(h), num(w * 0.3), num(gy + 16),
                                          num(w * 0.55), num(gy + 8)), 'none',
                  stroke='#e8d8a8', sw=h * 0.05)]
    elif climate == 5:
        out += [R(0, gy + 2, w, h - gy - 2, 0, g0, sw=sw)]
        out += tower(w * 0.22, gy + 4, w * 0.2, h * 0.55, '#9fb0cc', sw, seed=1)
        out += tower(w * 0.5, gy + 4, w * 0.22, h * 0.42, '#b8a8d8', sw, seed=2)
        out += tower(w * 0.78, gy + 4, w * 0.2, h * 0.5, '#8fc8d0', sw, seed=3)
        out += [L(0, gy + h * 0.18, w, gy + h * 0.18, '#ffffff', 2, stroke_dasharray='6 5')]
    return out


# ---------------------------------------------------------------- countries
# Each card is a little postcard: stylised colour bands (not a real flag) with
# a landmark standing on ground that hints at the climate.

STATE_CLIMATE = {1: 2, 2: 3, 3: 1, 4: 4, 5: 5, 6: 3, 7: 5, 8: 4, 9: 1, 10: 2, 11: 4, 12: 5,
                 13: 2, 14: 3, 15: 1}
PW, PH = 88, 58   # picture inside the card
LM = '#fff3dc'    # landmark fill


def bands_h(cols):
    h = PH / len(cols)
    return [R(0, i * h, PW, h + 0.5, 0, c, sw=0) for i, c in enumerate(cols)]


def bands_v(cols):
    w = PW / len(cols)
    return [R(i * w, 0, w + 0.5, PH, 0, c, sw=0) for i, c in enumerate(cols)]


def ground(climate, y=44):
    g0, g1 = CLIMATE_GROUND[climate]
    d = 'M0 %sQ22 %s 44 %sT88 %sV58H0Z' % (num(y), num(y - 4), num(y), num(y - 1))
    out = [P(d, g0, sw=2)]
    if climate == 3:
        out.append(C(14, 12, 1.6, WHITE, sw=0.8))
        out.append(C(78, 20, 1.6, WHITE, sw=0.8))
    return out


def landmark(n, sw=2.0):
    if n == 1:   # domed mosque with two minarets
        return [R(32, 32, 26, 14, 1, LM, sw=sw), P('M34 32A11 11 0 0 1 56 32Z', LM, sw=sw),
                L(45, 21, 45, 17, OUT, sw), R(26, 18, 4, 28, 1, LM, sw=sw),
                PG([(26, 18), (28, 11), (30, 18)], LM, sw=sw), R(60, 18, 4, 28, 1, LM, sw=sw),
                PG([(60, 18), (62, 11), (64, 18)], LM, sw=sw), palm(12, 48, 0.55, sw)]
    if n == 2:   # onion domes
        return [R(30, 30, 30, 16, 1, LM, sw=sw),
                P('M38 30Q30 24 38 17Q42 14 45 10Q48 14 52 17Q60 24 52 30Z', '#e8573a', sw=sw),
                P('M30 30Q26 27 30 23Q32 21 33 19Q34 21 36 23Q40 27 36 30Z', '#4fb0e8', sw=sw),
                P('M54 30Q50 27 54 23Q56 21 57 19Q58 21 60 23Q64 27 60 30Z', '#3fbf5a', sw=sw),
                R(42, 36, 6, 10, 3, '#8a5a32', sw=sw * 0.8)]
    if n == 3:   # arched gate in the dunes
        return [C(72, 14, 7, '#ffd23f', sw=sw),
                P('M26 46V24H62V46H52V34A8 8 0 0 0 36 34V46Z', '#f0c890', sw=sw),
                P('M26 24L30 20H58L62 24Z', '#3f9e5c', sw=sw),
                PG([(44, 28), (46, 26), (48, 28), (46, 30)], '#3f9e5c', sw=1)]
    if n == 4:   # columned gate
        g = [R(24, 20, 42, 5, 1, LM, sw=sw), PG([(30, 20), (45, 13), (60, 20)], LM, sw=sw)]
        g += [R(27 + i * 9, 25, 4, 21, 0.5, LM, sw=sw) for i in range(5)]
        return g + [R(22, 44, 46, 3, 1, LM, sw=sw)]
    if n == 5:   # skyline with a torch statue
        g = tower(48, 46, 12, 30, '#c8d4ec', sw, seed=5) + tower(62, 46, 10, 22, '#dce4f4', sw,
                                                                 seed=6)
        g += tower(74, 46, 10, 34, '#c8d4ec', sw, seed=7)
        g += [P('M26 46V28L24 20L28 22L30 18L32 22L34 28V46Z', '#8fe0c0', sw=sw),
              L(32, 22, 36, 14, OUT, sw), C(36, 13, 2, '#ffd23f', sw=1.2)]
        return g
    if n == 6:   # maple leaf over snowy pines
        return [p_maple(44, 22, 0.9, '#e8352e', sw), pine(16, 50, 0.55, True, sw),
                pine(74, 50, 0.6, True, sw)]
    if n == 7:   # gate
        return [P('M18 16Q45 10 72 16L70 21Q45 16 20 21Z', '#e8352e', sw=sw),
                R(22, 25, 46, 4, 1, '#e8352e', sw=sw), R(28, 18, 5, 28, 1, '#e8352e', sw=sw),
                R(57, 18, 5, 28, 1, '#e8352e', sw=sw)]
    if n == 8:   # lattice tower
        return [P('M45 6L48 20L52 34L58 46H52Q45 36 38 46H32L38 34L42 20Z', '#b8906a', sw=sw),
                L(40, 27, 50, 27, OUT, 1.6), L(36, 38, 54, 38, OUT, 1.6), L(45, 6, 45, 2, OUT, 1.6)]
    if n == 9:   # pagoda
        g = []
        for i, (w, y) in enumerate(((16, 42), (13, 32), (10, 22))):
            g.append(R(45 - w * 0.6, y, w * 1.2, 9, 0.5, LM, sw=sw))
            g.append(P('M%s %sQ45 %s %s %sZ' % (num(45 - w - 4), num(y + 1), num(y - 6),
                                                num(45 + w + 4), num(y + 1)), '#3f9e5c', sw=sw))
        return g + [L(45, 16, 45, 10, OUT, sw), R(40, 44, 10, 3, 0, LM, sw=sw)]
    if n == 10:  # domed palace
        return [R(26, 30, 38, 16, 1, LM, sw=sw),
                P('M33 30Q31 20 45 14Q59 20 57 30Z', LM, sw=sw), L(45, 14, 45, 9, OUT, sw),
                R(22, 20, 4, 26, 1, LM, sw=sw), R(64, 20, 4, 26, 1, LM, sw=sw),
                C(24, 19, 3, LM, sw=sw), C(66, 19, 3, LM, sw=sw),
                P('M40 46V38A5 5 0 0 1 50 38V46Z', '#ffb52e', sw=sw * 0.8),
                palm(12, 48, 0.5, sw)]
    if n == 11:  # clock tower
        return [R(38, 16, 14, 30, 1, '#e8c890', sw=sw), PG([(37, 16), (45, 3), (53, 16)],
                                                           '#6a7a9a', sw=sw),
                C(45, 23, 5, WHITE, sw=sw * 0.8), L(45, 23, 45, 20, OUT, 1.2),
                L(45, 23, 47.5, 23, OUT, 1.2), R(41, 32, 8, 4, 0.5, '#8a5a32', sw=1.2),
                R(41, 38, 8, 4, 0.5, '#8a5a32', sw=1.2)]
    if n == 12:  # needle tower on a hill
        return [P('M12 46Q45 26 78 46Z', '#7ccb5a', sw=sw), R(43, 12, 4, 26, 1, LM, sw=sw),
                E(45, 16, 7, 3.5, '#5fb8ff', sw=sw), L(45, 12, 45, 3, OUT, 1.6)]
    if n == 13:  # rounded peak and a palm
        return [P('M30 46Q34 12 50 10Q62 12 66 46Z', '#6fae5a', sw=sw),
                E(50, 16, 6, 3, '#8fd86a', sw=0), palm(74, 48, 0.55, sw),
                C(18, 18, 5, '#ffd23f', sw=sw)]
    if n == 14:  # red cottage on a snowy hill
        return [house(45, 44, 0.9, '#e8473a', '#f4f6fb', sw), pine(18, 48, 0.5, True, sw),
                pine(72, 48, 0.5, True, sw)]
    if n == 15:  # very tall tower over the dunes
        return [P('M41 46L43 16L45 2L47 16L49 46Z', '#d8e4f4', sw=sw),
                L(43.5, 24, 46.5, 24, OUT, 1.2), L(43, 34, 47, 34, OUT, 1.2),
                R(34, 38, 8, 8, 1, LM, sw=sw), R(50, 34, 9, 12, 1, LM, sw=sw),
                C(72, 14, 6, '#ffd23f', sw=sw)]


def state_bg(n):
    if n == 1:
        return [R(0, 0, PW, PH, 0, '#f05a4e', sw=0), R(0, 10, PW, 8, 0, '#ff8a80', sw=0)]
    if n == 2:
        return bands_h(['#ffffff', '#7fb0ff', '#ff7a70'])
    if n == 3:
        return [R(0, 0, PW, PH, 0, '#e8574a', sw=0), R(0, 0, 12, PH, 0, '#3fae6a', sw=0)]
    if n == 4:
        return bands_h(['#5a5566', '#f05a4e', '#ffd23f'])
    if n == 5:
        g = [R(0, i * PH / 7, PW, PH / 7 + 0.5, 0, '#ff7a70' if i % 2 == 0 else '#ffffff', sw=0)
             for i in range(7)]
        g.append(R(0, 0, 34, 25, 0, '#5a7bff', sw=0))
        g += [C(6 + (i % 4) * 7.5, 6 + (i // 4) * 7, 1.4, WHITE, sw=0) for i in range(12)]
        return g
    if n == 6:
        return bands_v(['#ff6a60', '#ffffff', '#ffffff', '#ff6a60'])
    if n == 7:
        return [R(0, 0, PW, PH, 0, '#ffffff', sw=0), C(64, 20, 12, '#ff6a60', sw=0)]
    if n == 8:
        return bands_v(['#5a7bff', '#ffffff', '#ff6a60'])
    if n == 9:
        return [R(0, 0, PW, PH, 0, '#f05a4e', sw=0), star(14, 14, 7, '#ffd23f', sw=0)] + \
               [star(26 + i * 5, 6 + i * 4, 2.2, '#ffd23f', sw=0) for i in range(3)]
    if n == 10:
        return bands_h(['#ffa94a', '#ffffff', '#4fbf6a'])
    if n == 11:
        def diag(d, col, flip):
            pts = [(0, 0), (d, 0), (PW, PH - d), (PW, PH), (PW - d, PH), (0, d)]
            if flip:
                pts = [(PW - x, y) for x, y in pts]
            return PG(pts, col, sw=0)
        return [R(0, 0, PW, PH, 0, '#4a6ae0', sw=0), diag(8, WHITE, 0), diag(8, WHITE, 1),
                diag(2.5, '#ff6a60', 0), diag(2.5, '#ff6a60', 1), R(38, 0, 12, PH, 0, WHITE, sw=0),
                R(0, 23, PW, 12, 0, WHITE, sw=0), R(41, 0, 6, PH, 0, '#ff6a60', sw=0),
                R(0, 26, PW, 6, 0, '#ff6a60', sw=0)]
    if n == 12:
        return [R(0, 0, PW, PH, 0, '#ffffff', sw=0), P('M10 20A10 10 0 0 1 30 20Z', '#ff6a60', sw=0),
                P('M10 20A10 10 0 0 0 30 20Z', '#5a7bff', sw=0)] + \
               [R(66 + (i % 2) * 8, 6 + (i // 2) * 7, 5, 2.5, 0, OUT, sw=0, opacity=0.6)
                for i in range(4)]
    if n == 13:
        return [R(0, 0, PW, PH, 0, '#3fae6a', sw=0),
                PG([(44, 4), (84, 26), (44, 48), (4, 26)], '#ffd23f', sw=0),
                C(44, 26, 11, '#4a6ae0', sw=0), P('M33 25Q44 20 55 28', 'none', stroke=WHITE, sw=2)]
    if n == 14:
        return [R(0, 0, PW, PH, 0, '#4a86e0', sw=0), R(24, 0, 10, PH, 0, '#ffd23f', sw=0),
                R(0, 22, PW, 10, 0, '#ffd23f', sw=0)]
    if n == 15:
        return bands_h(['#3fae6a', '#ffffff', '#4a4656']) + [R(0, 0, 18, PH, 0, '#ff5a50', sw=0)]


def state_picture(n):
    return [state_bg(n), R(0, 0, PW, PH, 0, WHITE, sw=0, opacity=0.18),
            ground(STATE_CLIMATE[n]), landmark(n)]


def card(a, inner, grey=False):
    frame = '#eceef2' if grey else '#ffffff'
    return [R(3, 5, 94, 63, 11, OUT, sw=0, opacity=0.25),
            R(3, 3, 94, 63, 11, frame, sw=SW),
            G(flatten([inner]), transform='translate(6 6)'),
            R(6, 6, PW, 57, 4, 'none', sw=2)]


def state_card(a, n):
    return card(a, state_picture(n))


def lock_card(a, level):
    bg = a.lin([(0, '#c8ccd6'), (1, '#9aa0b0')])
    inner = [R(0, 0, PW, 57, 4, bg, sw=0),
             P('M0 44Q22 40 44 44T88 43V57H0Z', '#8a90a0', sw=0, opacity=0.6),
             padlock(19, 30, 1.35)]
    inner += text(str(level), 62, 38, 22, fill=WHITE, outline=5)
    return card(a, inner, grey=True)


# ---------------------------------------------------------------- backgrounds

def field_bg(a, climate, tint=None):
    """Outbreak ground: calm, light, with a thin horizon band at the top."""
    W, H = 600, 800
    rnd = random.Random(100 + climate + (tint and 50 or 0))
    sky = a.lin([(0, '#ffffff'), (1, CLIMATE_SKY[climate][0])])
    g0, g1 = CLIMATE_GROUND[climate]
    if tint:
        g0, g1 = mix(tint, '#ffffff', 0.6), mix(tint, '#ffffff', 0.3)
        sky = a.lin([(0, '#ffffff'), (1, mix('#ffffff', tint, 0.25))])
    ground_fill = a.lin([(0, mix(g0, '#ffffff', 0.35)), (1, mix(g1, '#ffffff', 0.2))])
    out = [R(0, 0, W, H, 0, sky, sw=0)]
    hz = 150
    # distant horizon props, small and pale so humans stay readable
    far = []
    if climate == 1 and not tint:
        far += [C(470, 75, 26, '#ffe08a', sw=0), P('M0 150Q150 100 300 140T600 130V170H0Z',
                                                   '#f8e3a8', sw=0)]
        far += [cactus(90, 150, 1.0, 2), cactus(520, 148, 0.8, 2)]
    elif climate == 2 and not tint:
        far += [R(0, 118, W, 40, 0, '#a8e8f0', sw=0), palm(60, 160, 1.4, 2), palm(540, 158, 1.2, 2),
                C(480, 80, 20, '#ffe48a', sw=0)]
    elif climate == 3 and not tint:
        far += [P('M0 150L90 90L170 140L260 80L360 145L460 95L600 150V170H0Z', '#e4eefa', sw=2,
                  stroke='#b8c8e0'),
                pine(40, 165, 1.1, True, 2), pine(560, 162, 1.0, True, 2)]
    elif climate == 4 and not tint:
        far += [cloud(120, 80, 1.6, sw=2, op=0.8), cloud(460, 60, 1.2, sw=2, op=0.8),
                P('M0 150Q150 120 300 145T600 135V170H0Z', '#c8eaa0', sw=0),
                house(80, 158, 1.0, sw=2), house(520, 156, 0.9, '#fff0d0', '#5a7bff', sw=2)]
    elif climate == 5 and not tint:
        for i, (x, w, h) in enumerate(((40, 60, 90), (120, 50, 120), (200, 70, 70),
                                       (420, 60, 110), (500, 50, 80), (570, 50, 130))):
            far += tower(x, 160, w, h, mix('#aab6d0', '#ffffff', 0.45), 2,
                         lit='#ffffff', seed=i)
    else:
        far += [cloud(110, 80, 1.4, fill=mix('#ffffff', tint, 0.2), sw=0, op=0.8),
                cloud(470, 70, 1.1, fill=mix('#ffffff', tint, 0.2), sw=0, op=0.8)]
    out.append(G(far, opacity=0.55))
    out.append(P('M0 %sQ150 %s 300 %sT600 %sV800H0Z' % (hz, hz - 12, hz, hz - 6), ground_fill,
                 sw=0))
    out.append(P('M0 %sQ150 %s 300 %sT600 %s' % (hz, hz - 12, hz, hz - 6), 'none',
                 stroke=mix(g1, OUT, 0.25), sw=2, opacity=0.5))
    # sparse ground detail
    det = []
    for i in range(46):
        x, y = rnd.uniform(10, 590), rnd.uniform(hz + 25, 790)
        k = rnd.random()
        col = mix(g1, OUT, 0.18)
        if climate in (2, 4) or tint:
            det.append(P('M%s %sl3-8 3 8 3-6 3 6' % (num(x), num(y)), 'none', stroke=col, sw=1.8))
        elif climate == 1:
            det.append(E(x, y, 6 + k * 6, 2 + k * 1.5, col, sw=0) if k < 0.7 else
                       P('M%s %sq6-6 12 0' % (num(x), num(y)), 'none', stroke=col, sw=1.8))
        elif climate == 3:
            det.append(C(x, y, 1.5 + k * 2, '#ffffff', sw=1, stroke='#c8d8ee'))
        else:
            det.append(R(x, y, 18 + k * 20, 3, 1.5, col, sw=0))
    if climate == 5 and not tint:
        for y in (330, 560):
            det.append(R(0, y, W, 46, 0, mix(g1, OUT, 0.1), sw=0))
            det += [R(x, y + 21, 30, 4, 1, '#ffffff', sw=0) for x in range(10, 600, 60)]
    if climate == 2 and not tint:
        det += [E(rnd.uniform(60, 540), rnd.uniform(260, 760), 40, 12, '#9fe6f0', sw=0)
                for _ in range(3)]
    out.append(G(det, opacity=0.45))
    return out


PASTEL = {'menu': '#e6fbef', 'county': '#e6f2ff', 'ach': '#fff6dc', 'help': '#f1ebff',
          'lvl': '#eafbe0', 'win': '#fffbe0', 'lost': '#eef0f6', 'secret': '#f3e8ff'}


def screen_bg(a, kind):
    W, H = 600, 800
    base = PASTEL[kind]
    rnd = random.Random(sum(map(ord, kind)))
    out = [R(0, 0, W, H, 0, a.lin([(0, '#ffffff'), (0.2, base), (1, mix(base, '#b8c8d8', 0.25))]),
             sw=0)]
    deco = []
    ink = mix(base, OUT, 0.22)
    for i in range(26):
        x, y = rnd.uniform(0, W), rnd.uniform(90, H)
        s = rnd.uniform(0.7, 1.4)
        r = rnd.uniform(0, 360)
        if kind in ('menu', 'secret'):
            deco.append(G([C(0, 0, 10, 'none', stroke=ink, sw=2)] +
                          [L(0, 10, 0, 15, ink, 2, transform='rotate(%d)' % (j * 60))
                           for j in range(6)], transform=at(x, y, s, r)))
        elif kind == 'county':
            deco.append(G([C(0, 0, 12, 'none', stroke=ink, sw=1.6),
                           E(0, 0, 5, 12, 'none', stroke=ink, sw=1.2),
                           L(-12, 0, 12, 0, ink, 1.2)], transform=at(x, y, s)))
        elif kind in ('ach', 'win'):
            deco.append(PG(star_pts(x, y, 9 * s, 4 * s, 5, r), 'none', stroke=ink, sw=1.8))
        elif kind == 'help':
            deco.append(G([P('M-4-4A4 4 0 1 1 1 0Q0 1 0 3', 'none', stroke=ink, sw=2),
                           C(0, 7, 1.4, ink, sw=0)], transform=at(x, y, s * 1.6, r / 8)))
        elif kind == 'lvl':
            deco.append(PG([(x, y - 10 * s), (x + 8 * s, y), (x + 3 * s, y), (x + 3 * s, y + 9 * s),
                            (x - 3 * s, y + 9 * s), (x - 3 * s, y), (x - 8 * s, y)], 'none',
                           stroke=ink, sw=1.8))
        elif kind == 'lost':
            deco.append(G([R(-8, -3, 14, 6, 2, 'none', stroke=ink, sw=1.6),
                           L(6, 0, 13, 0, ink, 1.6), L(-11, -4, -11, 4, ink, 1.6)],
                          transform=at(x, y, s, r)))
    out.append(G(deco, opacity=0.8))
    if kind == 'win':   # confetti
        cols = ['#ff5a7a', '#5a7bff', '#ffd23f', '#3fcf4a', '#a05aff']
        for i in range(40):
            x, y = rnd.uniform(0, W), rnd.uniform(90, H)
            out.append(R(x, y, 9, 4, 1.5, cols[i % 5], sw=0, opacity=0.45,
                         transform='rotate(%d %s %s)' % (rnd.randint(0, 180), num(x), num(y))))
    return out


# ---------------------------------------------------------------- labels and icons

LABELS = {
    'free_point': ('DNA points', 'Очки ДНК'),
    'damage': ('Damage', 'Урон'),
    'infections': ('Infections', 'Инфекции'),
    'spread': ('Spread', 'Спред'),
    'reduction': ('Reduction', 'Сила'),
    'complexity': ('Complexity', 'Сложность'),
}


def stat_label(a, kind, word):
    tint = STAT_TINT[kind]
    out = [R(2, 4, 176, 34, 17, OUT, sw=0, opacity=0.2),
           R(2, 2, 176, 34, 17, a.lin([(0, '#ffffff'), (1, tint)]), sw=SW),
           C(20, 19, 15, WHITE, sw=SW), stat_symbol(a, kind, 20, 19, 0.72)]
    out += text(word, 106, 26, 20, maxw=128)
    return out


def icon(a, kind):
    c = 28
    if kind == 'lvl':
        return [star(c, c + 1, 24, GOLD[0], inner=0.5), star(c, c + 1, 13, GOLD[1], sw=0, inner=0.5),
                shine(c - 6, c - 8, 5, 2.5)]
    if kind == 'kills_stat':
        return [p_skull(c, c + 1, 2.2, sw=1.2)]
    if kind == 'kills_state_stat':
        return globe(a, c - 2, c, 22) + tick(c + 12, c + 12, 9)
    if kind == 'honor_stat':
        return medal(a, c, c + 9, 15, 2)
    if kind == 're':
        return circ_arrow(c, c, 21, '#5a7bff', w=5) + virus(a, c, c, 10, 4, spikes=6)
    if kind == 're_name':
        out = [P('M6 14H36L48 28L36 42H6Q3 42 3 39V17Q3 14 6 14Z', '#fff3b0', sw=SW),
               C(38, 28, 3, WHITE, sw=2)]
        out += [L(10, 22 + i * 7, 28 - i * 5, 22 + i * 7, '#b8a070', 3) for i in range(3)]
        out += [G([R(-9, -9, 18, 18, 4, WHITE, sw=SW), C(-4, -4, 1.8, OUT, sw=0),
                   C(4, 4, 1.8, OUT, sw=0), C(0, 0, 1.8, OUT, sw=0)],
                  transform=at(42, 42, 1, 15))]
        return out
    if kind == 're_state':
        return globe(a, c, c, 16) + circ_arrow(c, c, 23, '#3fcf4a', w=4.5, start=-80, sweep=300)


def plus_button(a, w):
    c = w / 2
    return round_base(a, c, c - 1, c - 4, '#3fcf4a') + [
        PG([(c + x, c - 1 + y) for x, y in ((-4, -12), (4, -12), (4, -4), (12, -4), (12, 4),
                                            (4, 4), (4, 12), (-4, 12), (-4, 4), (-12, 4),
                                            (-12, -4), (-4, -4))], WHITE, sw=2.2)]


def plus_button_padded(a):
    # The drawn button stays 40 px; the clear margin makes the press area thumb-sized.
    return [G(plus_button(a, 40), transform='translate(4 4)')]


def play_button(a):
    return round_base(a, 60, 58, 52, '#3fcf4a') + [
        P('M46 34Q46 28 52 31L86 52Q91 58 86 62L52 84Q46 88 46 82Z', WHITE, sw=3)]


def menu_button(a, kind, w=64, h=64):
    cols = {'quit': '#ff8a5a', 'sound': '#5ab8ff', 'help': '#a07aff', 'ach': '#ffc21a',
            'code': '#5a6070', 'share_online': '#3fcf9a', 'rate_game': '#ff7ab0',
            'youtube': '#ff5a5a', 'en_help': '#5a7bff', 'ru_help': '#ff6a5a'}
    out = button_base(a, w, h, cols[kind])
    cx, cy = w / 2, h / 2 - 1
    if kind == 'quit':   # arrow leaving through a door
        out += [R(30, 15, 20, 32, 3, '#a86a3a', sw=SW), C(34, 32, 1.8, GOLD[0], sw=1),
                PG([(12, 31), (23, 21), (23, 27), (34, 27), (34, 35), (23, 35), (23, 41)], WHITE,
                   sw=SW)]
    elif kind == 'sound':
        out += [P('M14 26H21L31 17V45L21 36H14Z', WHITE, sw=SW),
                P('M36 25Q40 31 36 37', 'none', stroke=WHITE, sw=3.5),
                P('M41 20Q49 31 41 42', 'none', stroke=WHITE, sw=3.5)]
    elif kind == 'help':
        out += [C(cx, cy, 19, WHITE, sw=SW)] + ctext('?', cx, cy, 28, fill='#7a4aff')
    elif kind == 'ach':
        out.append(trophy(a, cx, cy + 1, 1.3))
    elif kind == 'code':
        out += [R(12, 15, 40, 32, 5, '#1f2a2a', sw=SW),
                PL([(18, 24), (25, 30), (18, 36)], '#5aff8a', 3), L(29, 38, 39, 38, '#5aff8a', 3)]
    elif kind == 'share_online':
        out += [R(10, 29, 15, 18, 1.5, '#c8ccd8', sw=SW), R(25, 19, 15, 28, 1.5, GOLD[0], sw=SW),
                R(40, 34, 15, 13, 1.5, '#e8a06a', sw=SW)]
        out += ctext('1', 32.5, 27, 11) + ctext('2', 17.5, 36, 10) + ctext('3', 47.5, 40, 9)
        out.append(star(32.5, 13, 5, WHITE, sw=1.6))
    elif kind == 'rate_game':
        out += [star(cx, cy + 1, 20, GOLD[0]), shine(cx - 5, cy - 5, 4, 2)]
    elif kind == 'youtube':
        out += [R(11, 16, 42, 30, 9, WHITE, sw=SW), PG([(27, 23), (39, 31), (27, 39)], '#ff5a5a',
                                                        sw=2)]
    elif kind in ('en_help', 'ru_help'):
        out += ctext('EN' if kind == 'en_help' else 'RU', cx, h / 2 - 1, 20, fill=WHITE,
                     outline=4)
    return out


def target_icon(a):
    return [C(12, 12, 8, 'none', stroke=OUT, sw=4.5), C(12, 12, 8, 'none', stroke='#ff4a4a', sw=2),
            L(12, 1, 12, 6, OUT, 2.4), L(12, 18, 12, 23, OUT, 2.4), L(1, 12, 6, 12, OUT, 2.4),
            L(18, 12, 23, 12, OUT, 2.4), C(12, 12, 2, '#ff4a4a', sw=1.2)]


def new_ach(a):
    burst = PG(star_pts(32, 32, 31, 22, 12), a.rad([(0, '#fff6a8'), (1, '#ffb52e')]), sw=SW)
    return [burst, C(32, 32, 20, WHITE, sw=SW), trophy(a, 32, 33, 1.05)]


def lvl_up(a):
    glow = a.rad([(0, '#e0ffb0', 1), (1, '#e0ffb0', 0)])
    return [C(32, 32, 32, glow, sw=0),
            PG([(32, 6), (54, 30), (41, 30), (41, 56), (23, 56), (23, 30), (10, 30)],
               a.lin([(0, '#8fff8a'), (1, '#2fae3a')]), sw=3),
            star(32, 37, 8, GOLD[0], sw=2), shine(26, 20, 4, 2)]


# ---------------------------------------------------------------- achievements

def ach_country(n):
    return n if n <= 10 else n - 10


def ach_medallion(a, n):
    c = 36
    cat = ('country' if n <= 10 or 21 <= n <= 25 else 'time' if n <= 15 else
           'crown' if n <= 20 else 'one' if n <= 30 else 'kills' if n <= 35 else 'honor')
    ring = {'country': '#5a9bff', 'time': '#ff8a3a', 'crown': '#ffc21a', 'one': '#a07aff',
            'kills': '#6a6a80', 'honor': '#3fcf9a'}[cat]
    out = [C(c, c + 2, 33, OUT, sw=0, opacity=0.25),
           C(c, c, 33, a.lin([(0, mix(ring, '#ffffff', 0.35)), (1, ring)]), sw=SW),
           C(c, c, 26, a.rad([(0, '#ffffff'), (1, mix(ring, '#ffffff', 0.72))]), sw=2)]
    if cat == 'country':
        pic = state_picture(ach_country(n)) + [R(0, 0, PW, PH, 4, 'none', sw=2.4)]
        out.append(G(pic, transform=at(c - 22, c - 20, 0.5)))
        out.append(p_skull(c - 10, c + 16, 0.6, sw=1.8))
        out += tick(c + 10, c + 14, 6)
    elif cat == 'time':
        k = n - 10   # 1..5: <1 min, <45 s, <30 s, <2 min, <3 min
        label = {1: '1:00', 2: '0:45', 3: '0:30', 4: '2:00', 5: '3:00'}[k]
        share = {1: 0.33, 2: 0.25, 3: 0.17, 4: 0.66, 5: 1.0}[k]
        out += stopwatch(a, c, c - 4, 15)
        ang = -90 + 360 * min(share, 0.999)
        x1 = c + 11.5 * math.cos(math.radians(ang))
        y1 = c - 4 + 11.5 * math.sin(math.radians(ang))
        out.append(P('M%s %sV%sA11.5 11.5 0 %d 1 %s %sZ' % (num(c), num(c - 4), num(c - 15.5),
                                                           1 if share > 0.5 else 0, num(x1),
                                                           num(y1)), '#ffd0a8', sw=0))
        out.append(L(c, c - 4, x1, y1, OUT, 2))
        out.append(C(c, c - 4, 1.8, OUT, sw=0))
        out.append(R(c - 17, c + 12, 34, 14, 6, WHITE, sw=2))
        out += ctext(label, c, c + 19, 11)
    elif cat == 'crown':
        out += virus(a, c, c + 5, 14, n - 15, crown=True, spikes=8)
    elif cat == 'one':
        out.append(stat_symbol(a, STATS[n - 26], c - 6, c, 1.35))
        out.append(C(c + 14, c + 13, 9, '#ff5a7a', sw=2))
        out += ctext('1', c + 14, c + 13, 13, fill=WHITE)
    elif cat == 'kills':
        rows = {31: [1], 32: [2, 1], 33: [3, 2], 34: [3, 2, 1], 35: [4, 3, 2, 1]}[n]
        s = {31: 1.5, 32: 1.2, 33: 1.0, 34: 0.9, 35: 0.75}[n]
        step = 19 * s
        base_y = c + 20 - 9 * s
        for ri, cnt in enumerate(rows):
            y = base_y - ri * step * 0.8
            for i in range(cnt):
                x = c + (i - (cnt - 1) / 2) * step
                out.append(p_skull(x, y, s, sw=2))
    else:
        out += medal(a, c, c + 8, 15, n - 36)
    return out


# ---------------------------------------------------------------- upgrade icons

def upgrade_frame(a, inner, col='#ffffff'):
    return [R(4, 6, 88, 88, 18, OUT, sw=0, opacity=0.25), R(4, 4, 88, 88, 18, col, sw=3),
            G(flatten([inner])), R(4, 4, 88, 88, 18, 'none', sw=3)]


def climate_icon(a, climate):
    # no clipping in the renderer: a thick white rounded ring hides the square corners
    inner = G(climate_scene(a, climate, 76, 76, sw=2), transform='translate(10 10)')
    return upgrade_frame(a, [inner, R(9, 9, 78, 78, 12, 'none', stroke=WHITE, sw=10)])


def colour_icon(a, code):
    bg = a.rad([(0, '#ffffff'), (1, mix(VCOL[code][0], '#ffffff', 0.7))])
    return upgrade_frame(a, virus(a, 48, 48, 25, code, spikes=9), bg)


def nation_icon(a, nation):
    fam = {1: 1, 2: 5, 3: 8}[nation]
    bg = a.lin([(0, '#ffffff'), (1, ['#d6e8ff', '#ffe0d8', '#fff0c8'][nation - 1])])
    return upgrade_frame(a, G(human(a, fam, 100), transform=at(18, 6, 1.9)), bg)


def type_icon(a, kind):
    bg = a.lin([(0, '#ffffff'), (1, STAT_TINT[kind])])
    inner = [stat_symbol(a, kind, 42, 44, 2.3), R(48, 58, 40, 26, 12, '#ff5a7a', sw=2.5)]
    inner += ctext('+15', 68, 71, 17, fill=WHITE)
    return upgrade_frame(a, inner, bg)


# ---------------------------------------------------------------- help pages

HELP = {
    1: (('Infect', ['Tap healthy zombies to place your first infections.',
                    'Each blob bursts into acid that infects its neighbours.']),
        ('Заразите', ['Нажимайте на здоровых зомби, чтобы поставить первые заражения.',
                      'Каждый сгусток лопается кислотой и заражает соседей.'])),
    2: (('Spread', ['Infected zombies lose health and release new blobs.',
                    'They die and may drop DNA: tap the DNA to level up.']),
        ('Распространение', ['Заражённые зомби теряют здоровье и выпускают новые сгустки.',
                             'Погибая, они могут оставить ДНК: нажмите на неё, '
                             'чтобы повысить уровень.'])),
    3: (('Vaccine', ['The world builds a vaccine. At 100% you lose.',
                     'Clear every zombie to win!']),
        ('Вакцина', ['Мир создаёт вакцину. На 100% вы проиграете.',
                     'Уничтожьте всех зомби, чтобы победить!'])),
    4: (('Grow', ['Spend DNA points on Damage, Infections, Spread, Reduction and Complexity.',
                  'Levels 30, 60, 90 and 180 unlock climate, colour, nation and type upgrades.']),
        ('Развитие', ['Тратьте очки ДНК на Урон, Инфекции, Спред, Силу и Сложность.',
                      'Уровни 30, 60, 90 и 180 открывают улучшения климата, цвета, '
                      'нации и типа.'])),
    5: (('Conquer', ['15 countries unlock as your level grows.',
                     'Earn 40 achievements and collect honor!']),
        ('Завоевание', ['15 стран открываются с ростом уровня.',
                        'Получите 40 достижений и копите честь!'])),
}


def arrow_right(x, y, s=1.0, col='#5a7bff'):
    return G([PG([(-12, -5), (2, -5), (2, -12), (14, 0), (2, 12), (2, 5), (-12, 5)], col,
                 sw=SW / s)], transform=at(x, y, s))


def tap_hand(x, y, s=1.0):
    """A pointing fingertip with tap rings."""
    return G([C(0, -6, 10, 'none', stroke='#ff8a3a', sw=2.5), C(0, -6, 16, 'none',
                                                                 stroke='#ffb52e', sw=2),
              P('M-4-6V14H-10Q-14 14-12 20L-6 34H14Q18 26 18 18V8Q18 4 14 4Q12 4 11 6Q10 2 6 2'
                'Q4 2 3 4V-6Q3-10-0.5-10Q-4-10-4-6Z', '#ffe0c8', sw=SW),
              L(3, 4, 3, 14, OUT, 1.6), L(11, 6, 11, 15, OUT, 1.6)], transform=at(x, y, s))


def help_art(a, page):
    """Illustration in a 500 x 220 box."""
    out = [R(0, 0, 500, 220, 20, a.lin([(0, '#eaf8ff'), (1, '#d2f0c8')]), sw=2.5)]
    if page == 1:
        out.append(G(human(a, 8, 100), transform=at(60, 70, 2.4)))
        out.append(G(human(a, 5, 100), transform=at(380, 70, 2.4)))
        out.append(G(human(a, 1, 100), transform=at(210, 70, 2.4)))
        out.append(G(splat(a, 248, 120, 60, '#d8f06a', '#f6ffb0', 9, 0, sw=2), opacity=0.6))
        out += virus(a, 248, 120, 24, 1)
        out.append(tap_hand(300, 150, 1.3))
        out += [arrow_right(160, 120, 1.0, '#b8e02a'), G([arrow_right(0, 0, 1.0, '#b8e02a')],
                                                        transform=at(340, 120, 1, 180))]
    elif page == 2:
        for i, h in enumerate((100, 50, 25)):
            out.append(G(human(a, 4, h), transform=at(30 + i * 110, 60, 2.4)))
            out.append(arrow_right(30 + i * 110 + 92, 115, 0.9))
        out.append(G(corpse(a, 1), transform=at(345, 120, 2.2)))
        out.append(G(dna_pickup(a, 30, 40, False), transform=at(420, 20, 1.5)))
        out.append(tap_hand(462, 110, 0.9))
        out += virus(a, 70, 40, 12, 1)
    elif page == 3:
        out.append(p_syringe(110, 110, 4.0, -30))
        out += [R(200, 40, 180, 34, 17, WHITE, sw=2.5), R(204, 44, 130, 26, 13, '#ff5a5a', sw=0),
                shine(250, 50, 40, 4, rot=0)]
        out += text('100%', 440, 70, 30, fill='#ff5a5a', outline=5)
        out.append(trophy(a, 250, 160, 1.8))
        out += [G(corpse(a, 1), transform=at(300 + i * 55, 130 + (i % 2) * 34, 1.5))
                for i in range(3)]
    elif page == 4:
        for i, k in enumerate(STATS):
            x = 60 + i * 95
            out += [C(x, 80, 32, WHITE, sw=2.5), stat_symbol(a, k, x, 80, 1.8)]
            out.append(G(plus_button(a, 40), transform=at(x + 8, 108, 0.8)))
        out.append(G(lvl_up(a), transform=at(110, 150, 1.0)))
        out += [G(colour_icon(a, 3), transform=at(200, 144, 0.7)),
                G(climate_icon(a, 3), transform=at(280, 144, 0.7)),
                G(nation_icon(a, 3), transform=at(360, 144, 0.7))]
    else:
        for i, n in enumerate((5, 7, 2)):
            out.append(G(state_card(a, n), transform=at(30 + i * 112, 30, 1.05)))
        out.append(G(lock_card(a, 200), transform=at(366, 30, 1.05)))
        out += medal(a, 130, 170, 24, 2)
        out.append(trophy(a, 250, 170, 2.0))
        out.append(G(ach_medallion(a, 35), transform=at(330, 130, 0.9)))
    return out


def help_page(a, page, lang):
    title, body = HELP[page][lang]
    out = [R(8, 10, 524, 584, 30, OUT, sw=0, opacity=0.2),
           R(6, 6, 528, 584, 30, a.lin([(0, '#fffdf4'), (1, '#fff3d6')]), sw=3),
           R(90, 20, 360, 58, 29, a.lin([(0, '#c8b0ff'), (1, '#8e6bff')]), sw=3)]
    out += ctext(title, 270, 48, 34, fill=WHITE, outline=5, maxw=330)
    out.append(G(help_art(a, page), transform='translate(20 96)'))
    size = 22
    while True:
        lines = [wrap(p, size, 470) for p in body]
        hgt = sum(len(l) for l in lines) * size * 1.3 + (len(lines) - 1) * size * 0.5
        if hgt <= 200 or size <= 18:
            break
        size -= 1
    y = 332 + (214 - hgt) / 2
    for lp in lines:
        for line in lp:
            out += text(line, 270, y + size * 0.95, size)
            y += size * 1.3
        y += size * 0.5
    out += [R(30, 546, 80, 32, 16, WHITE, sw=2.2)]
    out += ctext('%d/5' % page, 70, 562, 18)
    if page < 5:
        out += [C(494, 560, 24, WHITE, sw=2.2), arrow_right(494, 560, 1.15)]
    return out


# ---------------------------------------------------------------- popups and banners

POPUP = ('Tap Play, pick a country, then tap zombies to infect them!',
         'Нажмите Play, выберите страну и нажимайте на зомби, чтобы заразить их!')


POPUP_W, POPUP_H = 236, 140


def popup(a, lang):
    """Narrow and tall: it rises through the free column right of the stat buttons."""
    w, h = POPUP_W - 8, POPUP_H - 12
    out = [R(4, 8, w, h, 22, OUT, sw=0, opacity=0.2),
           R(4, 4, w, h, 22, a.lin([(0, '#ffffff'), (1, '#fff3c8')]), sw=3)]
    out += virus(a, POPUP_W / 2, 27, 14, 4, face='wink')
    size = 18
    lines = wrap(POPUP[lang], size, w - 24)
    while len(lines) > 4:
        size -= 1
        lines = wrap(POPUP[lang], size, w - 24)
    mid = 48 + (h - 48) / 2
    top = mid - len(lines) * size * 1.25 / 2
    for i, line in enumerate(lines):
        out += text(line, POPUP_W / 2, top + size * (0.95 + i * 1.25), size)
    return out


RESULT = {'win': ('Outbreak complete!', 'Эпидемия завершена!'),
          'lost': ('The vaccine won...', 'Вакцина победила...')}


def ribbon(a, x, y, w, h, col, words, size):
    dark = mix(col, OUT, 0.4)
    out = [PG([(x - 22, y + 12), (x + 18, y + 12), (x + 18, y + h + 12), (x - 22, y + h + 12),
               (x - 10, y + h / 2 + 12)], dark, sw=SW),
           PG([(x + w + 22, y + 12), (x + w - 18, y + 12), (x + w - 18, y + h + 12),
               (x + w + 22, y + h + 12), (x + w + 10, y + h / 2 + 12)], dark, sw=SW),
           R(x, y, w, h, 10, a.lin([(0, mix(col, '#ffffff', 0.3)), (1, col)]), sw=SW)]
    out += ctext(words, x + w / 2, y + h / 2, size, fill=WHITE, outline=5, maxw=w - 30)
    return out


def result_banner(a, kind, lang):
    """The outcome's message over a strip of its mood; the game draws the virus itself, in the
    virus's colour (win: at the middle, lost: 60 left of it; both 39 below the centre)."""
    rnd = random.Random(7 if kind == 'win' else 8)
    bg = ('#fff6c8', '#ffe08a') if kind == 'win' else ('#eef2fa', '#c8d2e6')
    out = [R(6, 10, 508, 156, 30, OUT, sw=0, opacity=0.2),
           R(4, 6, 512, 156, 30, a.lin([(0, bg[0]), (1, bg[1])]), sw=3)]
    if kind == 'win':
        cols = ['#ff5a7a', '#5a7bff', '#3fcf4a', '#a05aff', '#ff8a3a']
        for i in range(24):
            x, y = rnd.uniform(30, 490), rnd.uniform(96, 150)
            if 200 < x < 320:
                continue
            out.append(R(x, y, 10, 5, 2, cols[i % 5], sw=1.2,
                         transform='rotate(%d %s %s)' % (rnd.randint(0, 180), num(x), num(y))))
        out.append(trophy(a, 96, 124, 1.8))
        out += [G(corpse(a, 1), transform=at(380, 118, 1.4)),
                G(corpse(a, 1), transform=at(420, 140, 1.2))]
        col = '#ff8a3a'
    else:
        out.append(p_syringe(380, 124, 2.8, -35))
        out += [PG(star_pts(300, 110, 12, 5, 8), '#ffe45a', sw=2)]
        col = '#6a7a9a'
    out += ribbon(a, 60, 14, 400, 56, col, RESULT[kind][lang], 32)
    return out




def secret_lab(a):
    out = [R(4, 4, 512, 392, 28, a.lin([(0, '#5a4a7a'), (1, '#2f2848')]), sw=3),
           R(4, 300, 512, 96, 0, '#3a3050', sw=0), R(4, 300, 512, 4, 0, '#7a6a9a', sw=0)]
    for y in (110, 210):
        out.append(R(30, y, 150, 10, 3, '#a86a3a', sw=SW))
        out.append(R(340, y, 150, 10, 3, '#a86a3a', sw=SW))
    cols = ['#5aff8a', '#ff5a7a', '#5ab8ff', '#ffd23f', '#c87aff']
    k = 0
    for sx, y in ((45, 110), (355, 110), (45, 210), (355, 210)):
        for i in range(3):
            x = sx + i * 46
            col = cols[k % 5]
            k += 1
            if k % 2:
                out += [P('M%s %sh10v14l10 20q2 6-4 6h-22q-6 0-4-6l10-20z' % (num(x + 5),
                                                                              num(y - 50)),
                          WHITE, sw=SW, opacity=0.9),
                        P('M%s %sh24q2 6-4 6h-22q-6 0-4-6z' % (num(x - 2), num(y - 12)), col,
                          sw=SW)]
            else:
                out += [R(x + 2, y - 40, 24, 40, 8, col, sw=SW),
                        R(x + 2, y - 46, 24, 14, 5, WHITE, sw=SW, opacity=0.9)]
    # the big tube with the mascot inside
    out += [R(200, 40, 120, 280, 55, a.lin([(0, '#b8fff0'), (1, '#5ad8c0')], 0, 0, 1, 0), sw=3,
              opacity=0.85),
            R(190, 26, 140, 24, 8, '#9aa0b8', sw=SW), R(190, 316, 140, 30, 8, '#9aa0b8', sw=SW)]
    for i in range(7):
        out.append(C(220 + (i * 37) % 80, 290 - i * 34, 4 + i % 3, WHITE, sw=1.5, opacity=0.7))
    out += virus(a, 260, 180, 40, 3, face='wink', rot=10)
    out.append(shine(222, 120, 8, 40, rot=0, op=0.4))
    out += [L(140, 350, 180, 330, '#ffd23f', 3), L(380, 350, 340, 330, '#ffd23f', 3),
            star(120, 60, 10, '#ffe45a', sw=2), star(420, 70, 8, '#ffe45a', sw=2),
            star(470, 40, 5, '#ffe45a', sw=1.5)]
    return out


def logo(a):
    # The mascot left of the word is drawn by the game, in the virus's colour.
    out = text('VIRUS', 230, 80, 66, fill=a.lin([(0, '#b8ff7a'), (1, '#3fcf4a')]), outline=9)
    out.append(star(108, 18, 9, GOLD[0], sw=2))
    return out


HOUSE_BANNER = (('AD', 'From our studio', 'More of our games'),
                ('РЕКЛАМА', 'От нашей студии', 'Другие наши игры'))


def house_banner(a, lang):
    """The studio's own banner: a flat strip with an ad tag and a link mark, nothing like the
    game's raised buttons; a tap opens the developer page."""
    tag, small, big = HOUSE_BANNER[lang]
    ink = '#3a4a6a'
    out = [R(1, 1, 318, 48, 8, '#f4f6fb', sw=1.5, stroke='#8a96b4')]
    tag_w = 12 + BOLD.width(tag, 10)
    out += [R(8, 17, tag_w, 16, 4, '#8a96b4', sw=0),
            ctext(tag, 8 + tag_w / 2, 25, 10, fill=WHITE)[0]]
    x = 16 + tag_w
    out += text(small, x, 20, 12, fill='#6a7690', anchor='start', maxw=270 - x)
    out += text(big, x, 40, 17, fill=ink, anchor='start', maxw=270 - x)
    # A link mark: a box with an arrow leaving it.
    out += [P('M284 18h-6v20h20v-6', 'none', sw=2, stroke=ink),
            P('M290 12h12v12', 'none', sw=2, stroke=ink), L(301, 13, 288, 26, ink, 2)]
    return out


# ---------------------------------------------------------------- read-out icons
# Small pictures that say what a bare number on a screen counts; 20 x 20, thin outlines.

HUD_SW = 1.5


def readout_icon(a, kind):
    c = 10
    if kind == 'toxic':       # the first infections: a blob of the virus
        return virus(a, c, c, 6.2, 4, face='none', spikes=6, sw=1.1)
    if kind == 'vaccine':
        return [p_syringe(c, c, 0.68, -45, '#5ab8ff')]
    if kind == 'dead':
        return [p_skull(c, c + 1.2, 0.78, sw=1.4)]
    if kind == 'clock':
        return stopwatch(a, c, c + 1.6, 7, sw=1.4) + [
            L(c, c + 1.6, c, c - 2.6, OUT, 1.4), L(c, c + 1.6, c + 3, c + 2.6, OUT, 1.4)]
    if kind == 'dev':         # development: a factory with a smoking chimney
        return [C(15.5, 4, 2, '#d6d6de', sw=1), C(17.8, 2.4, 1.4, '#d6d6de', sw=1),
                R(13.5, 5, 3.5, 7, 0.5, '#b8b8c8', sw=HUD_SW),
                PG([(2, 18), (2, 9), (6.5, 12), (6.5, 9), (11, 12), (11, 9), (17.5, 12),
                    (17.5, 18)], '#ffb86a', sw=HUD_SW),
                R(4.5, 14, 3, 2.4, 0.4, '#fff3a0', sw=1), R(10, 14, 3, 2.4, 0.4, '#fff3a0', sw=1)]
    if kind == 'land':        # land: a folded map with a pin
        return [PG([(1.5, 5), (7, 3), (13, 5), (18.5, 3), (18.5, 16), (13, 18), (7, 16),
                    (1.5, 18)], '#9fe0a0', sw=HUD_SW),
                PG([(7, 3), (13, 5), (13, 18), (7, 16)], '#7fc8ff', sw=HUD_SW),
                P('M10 12.5C7.5 9.5 6.8 8.6 6.8 7.2A3.2 3.2 0 0 1 13.2 7.2C13.2 8.6 12.5 9.5 10 12.5Z',
                  '#ff5a5a', sw=1.2), C(10, 7.2, 1.1, WHITE, sw=0)]
    if kind == 'pop':         # people: two heads and shoulders
        out = []
        for x, y, s, col in ((13, 7.5, 0.9, '#5a7bff'), (7.5, 9, 1.0, '#3fcf4a')):
            out += [P('M%s %sq0-%s %s-%sh%sq%s 0 %s %sz' % (
                        num(x - 5 * s), num(y + 9.5 * s), num(5 * s), num(4 * s), num(5 * s),
                        num(2 * s), num(4 * s), num(4 * s), num(5 * s)), col, sw=HUD_SW),
                    C(x, y, 3.1 * s, '#ffd8b0', sw=HUD_SW)]
        return out


def speed_swirl(a):
    """The speed toggle spins all the time, so it is round and reads the same at any angle:
    a gear with a three-armed swirl of speed in its face."""
    cx = cy = 24
    out = []
    for i in range(10):
        out.append(G([R(-3.2, -22.5, 6.4, 6, 1.6, '#ff8a3a', sw=2.2)],
                     transform='translate(24 24) rotate(%d)' % (i * 36)))
    out += [C(cx, cy, 17.5, '#ff8a3a', sw=2.4), C(cx, cy, 13.5, WHITE, sw=2)]
    for i in range(3):
        rot = 'translate(24 24) rotate(%d)' % (i * 120)
        blade = 'M0-2.5C3-4 8-5 10.5-2C8-7 1-10-4-7Z'
        out.append(G([P(blade, '#5a7bff', sw=1.6),
                      L(-7, -9.5, -3, -11.5, '#9fb4ff', 1.6)], transform=rot))
    out += [C(cx, cy, 3.2, '#ffd23f', sw=1.8), shine(cx - 6, cy - 9, 4, 1.8, op=0.5)]
    return out


# ---------------------------------------------------------------- upgrade titles

TITLES = {'climate': (('Choose a climate', 'Выберите климат'), '#3f9fe0'),
          'colour': (('Choose a colour', 'Выберите цвет'), '#ff5a7a'),
          'nation': (('Choose a nation', 'Выберите нацию'), '#ff8a3a'),
          'type': (('Choose a type', 'Выберите тип'), '#a05aff')}


def title_banner(a, kind, lang):
    words, col = TITLES[kind]
    return ribbon(a, 26, 3, 368, 54, col, words[lang], 30)


# ---------------------------------------------------------------- outcome scenes
# Below the outcome's message: a wordless picture of how it went, 440 x 200.

def win_scene(a):
    rnd = random.Random(11)
    out = [E(220, 172, 205, 22, OUT, sw=0, opacity=0.12)]
    spots = [(40, 150), (92, 170), (140, 146), (300, 150), (350, 172), (400, 148), (66, 118),
             (372, 116), (120, 186), (320, 188)]
    for i, (x, y) in enumerate(spots):
        flip = ' scale(-1 1)' if i % 2 else ''
        out.append(G(corpse(a, 1 + i % 3), transform='translate(%s %s)%s translate(-20 -14)'
                     % (num(x), num(y), flip)))
    cols = ['#ff5a7a', '#5a7bff', '#3fcf4a', '#a05aff', '#ff8a3a']
    for i in range(22):
        x, y = rnd.uniform(20, 420), rnd.uniform(8, 110)
        if 160 < x < 280 and y > 30:
            continue
        out.append(R(x, y, 9, 4.5, 2, cols[i % 5], sw=1.2,
                     transform='rotate(%d %s %s)' % (rnd.randint(0, 180), num(x), num(y))))
    # the winner jumps for joy in the middle; the game draws it in the virus's colour
    out += [star(150, 60, 9, GOLD[0], sw=2), star(292, 52, 7, GOLD[0], sw=1.8),
            star(312, 92, 4.5, WHITE, sw=1.4)]
    return out


def vaccine_vial(a, cx, cy, s=1.0):
    liquid = a.lin([(0, '#9fe0ff'), (1, '#3f8fe0')])
    return G([R(-13, -22, 26, 44, 7, WHITE, sw=SW),
              P('M-13 -2H13V15Q13 22 6 22H-6Q-13 22-13 15Z', liquid, sw=0),
              R(-13, -22, 26, 44, 7, 'none', sw=SW),
              R(-10, -32, 20, 10, 2.5, '#b8b8c8', sw=SW),
              PG([(-3, 2), (3, 2), (3, 7), (8, 7), (8, 13), (3, 13), (3, 18), (-3, 18), (-3, 13),
                  (-8, 13), (-8, 7), (-3, 7)], WHITE, sw=1.6),
              E(-7, -10, 2, 7, WHITE, sw=0, opacity=0.7)], transform=at(cx, cy, s))


def lost_scene(a):
    out = [E(220, 178, 170, 16, OUT, sw=0, opacity=0.12)]
    # the virus sits in tears at the left (the game draws it in the virus's colour); the vial
    # that beat it stands proud among the healthy
    out.append(vaccine_vial(a, 272, 116, 1.9))
    for i, (x, fam) in enumerate(((312, 2), (352, 5), (392, 8))):
        out.append(G(human(a, fam, 100), transform='translate(%d %d) scale(1.6)'
                     % (x, 104 + (i % 2) * 5)))
    for x, y, r in ((232, 34, 6), (315, 40, 4.5), (222, 90, 3.5), (428, 62, 5)):
        out.append(star(x, y, r, '#ffe45a', sw=1.5))
    out += [C(40, 70, 5, '#d6d6de', sw=1.6), C(58, 50, 3.5, '#d6d6de', sw=1.4),
            C(186, 60, 4, '#d6d6de', sw=1.4)]
    return out

# ---------------------------------------------------------------- outbreak cues and outcome
# Drawn by the game at draw time over or under existing pictures, so nothing the rules
# choose changes: the mark of an infected human, the halo that lifts blobs off the crowd,
# the award notification, the outcome's summary and its plot, the way back, and the
# mascots in the virus's colour.

def infected_ring(a, code):
    """Under an infected human's feet: a glowing puddle of the virus's colour."""
    base, light, _ = VCOL[code]
    glow = a.rad([(0, light, 0.95), (0.7, base, 0.75), (1, base, 0)])
    return [E(20, 8, 19, 7.5, glow, sw=0), E(20, 8, 14, 4.8, 'none', stroke=base, sw=1.6)]


def infected_mark(a, code):
    """Beside an infected human's head: a tiny virus on a white token."""
    return [C(9, 9, 8, WHITE, sw=1.4)] + virus(a, 9, 9, 4.6, code, face='none', spikes=6,
                                                 sw=1.0)


def halo_blob(a, code):
    """A blob with a pale halo, so that even the green one stands out from the crowd."""
    base, light, _ = VCOL[code]
    disc = a.rad([(0, '#ffffff'), (0.7, '#fffbe8'), (1, mix(light, '#ffffff', 0.4))])
    return [C(20, 20, 18.6, disc, sw=1.6),
            C(20, 20, 15.8, 'none', stroke=base, sw=1.8, stroke_dasharray='3.2 2.6')] + virus(
                a, 20, 20, 11.5, code)


def toast_panel(a):
    """The award notification: a gold-trimmed card with the trophy; the game writes the text."""
    return [R(3, 6, 364, 52, 16, OUT, sw=0, opacity=0.25),
            R(2, 2, 364, 54, 16, a.lin([(0, '#fffbe6'), (1, '#ffe79a')]), sw=2.5),
            R(8, 7, 352, 44, 11, 'none', stroke='#f0b52e', sw=1.5),
            PG(star_pts(30, 29, 24, 17, 12), a.rad([(0, '#fff6a8'), (1, '#ffb52e')]), sw=2),
            C(30, 29, 15, WHITE, sw=2), trophy(a, 30, 30, 0.78)]


def continue_button(a):
    """The way on from an outcome: a green button pointing forward, nothing like a door."""
    out = button_base(a, 64, 64, '#3fcf4a')
    out += [PG([(16, 20), (30, 31), (16, 42)], WHITE, sw=SW),
            PG([(31, 20), (45, 31), (31, 42)], WHITE, sw=SW)]
    return out


def summary_panel(a):
    """The outcome's summary card, 540 x 400; the plot's frame fills its lower part."""
    out = [R(4, 8, 532, 388, 26, OUT, sw=0, opacity=0.18),
           R(2, 2, 532, 388, 26, a.lin([(0, '#ffffff'), (1, '#f3f0ff')]), sw=2.5),
           R(SUMMARY_PLOT[0] - 2, SUMMARY_PLOT[1] - 2, SUMMARY_PLOT[2] + 4, SUMMARY_PLOT[3] + 4,
             8, '#fbfcff', sw=1.8)]
    x, y, w, h = SUMMARY_PLOT
    for k in (1, 2, 3):
        yy = y + h * k / 4
        out.append(L(x, yy, x + w, yy, '#d6d8e6', 1, stroke_dasharray='4 4'))
    return out


SUMMARY_PLOT = (60, 236, 440, 132)   # x, y, w, h inside the summary card


def plot_stroke(col):
    """A 4 x 4 square of ink, stretched and turned by the game into the plot's segments."""
    return lambda a: [R(0, 0, 4, 4, 0, col, sw=0)]


def legend_key(col):
    return lambda a: [R(1, 4, 16, 6, 3, col, sw=1.2)]


def jump_flash(a):
    """Laid over the share of the vaccine bar that a minute added, then faded out."""
    return [R(0, 0, 16, 16, 3, a.lin([(0, '#fff7a0'), (1, '#ffb52e')]), sw=0)]


def stall_panel(a):
    """Behind the line that says a stalled outbreak can only be lost."""
    return [R(3, 7, 494, 82, 18, OUT, sw=0, opacity=0.25),
            R(2, 2, 494, 82, 18, a.lin([(0, '#ffffff'), (1, '#e4ecfa')]), sw=2.5),
            vaccine_vial(a, 38, 46, 1.05)]


def speed_badge(fast):
    """Beside the speed toggle: the rate it has set, 1x calm blue, 2x hot orange."""
    col = '#ff8a3a' if fast else '#5a7bff'
    return lambda a: [R(2, 2, 86, 40, 12, a.lin([(0, mix(col, '#ffffff', 0.75)),
                                                 (1, mix(col, '#ffffff', 0.45))]), sw=2)]


def ach_count_icon(a):
    """Beside the blue count on the menu: a medal, so the number reads as achievements."""
    return medal(a, 12, 16, 7.5, 2, sw=1.6)


# The mascots that take the virus's colour: where each stands inside the picture it belongs to
# is the game's business; here each is centred in its own square.
MASCOTS = {'wink': (32, 'wink', 12, 8), 'sad': (32, 'sad', 0, 8), 'cry': (40, 'sad', 14, 7),
           'cheer': (32, 'cheer', 0, 8), 'jump': (42, 'cheer', 8, 8)}


def mascot(kind, code):
    r, face, rot, spikes = MASCOTS[kind]
    size = r * 2.8

    def draw(a):
        c = size / 2
        out = virus(a, c, c, r, code, face=face, spikes=spikes, rot=rot)
        if kind == 'sad':   # the bandage of the beaten virus
            out += [G([P('M-35-40L45-25L43-13L-37-28Z', '#fbfbf2', sw=2),
                       P('M-4-37l6 6m0-6l-6 6', 'none', stroke='#e8352e', sw=2)],
                      transform=at(c, c, r / 46))]
        if kind == 'cry':
            out += [P('M%s %sq-4 10 0 16q4-6 0-16z' % (num(c - 15), num(c)), '#6cc6ff', sw=1.2),
                    P('M%s %sq-4 10 0 16q4-6 0-16z' % (num(c + 15), num(c)), '#6cc6ff', sw=1.2)]
        return out
    return size, draw


def add_outcome_art(add):
    for c in range(0, 6):
        suffix = '_%d' % c if c else ''
        add('s_infected_ring' + suffix, 40, 16, lambda a, c=c: infected_ring(a, c))
        add('s_infected_mark' + suffix, 18, 18, lambda a, c=c: infected_mark(a, c))
        add('s_b_spread' + suffix, 40, 40, lambda a, c=c: halo_blob(a, c))
    for c in range(1, 6):
        for kind in MASCOTS:
            size, draw = mascot(kind, c)
            add('s_mascot_%s_%d' % (kind, c), math.ceil(size), math.ceil(size), draw)
    add('s_toast', 370, 60, toast_panel)
    add('s_continue', 64, 64, continue_button)
    add('s_summary', 540, 396, summary_panel)
    add('s_plot_vaccine', 4, 4, plot_stroke('#2f5ae8'))
    add('s_plot_dead', 4, 4, plot_stroke('#e8352e'))
    add('s_key_vaccine', 18, 14, legend_key('#2f5ae8'))
    add('s_key_dead', 18, 14, legend_key('#e8352e'))
    add('s_jump_flash', 16, 16, jump_flash)
    add('s_stall', 500, 90, stall_panel)
    add('s_speed_1x', 90, 44, speed_badge(False))
    add('s_speed_2x', 90, 44, speed_badge(True))
    add('s_ach_count', 24, 26, ach_count_icon)


# ---------------------------------------------------------------- catalogue

def catalogue():
    """name -> (width, height, drawing function taking the Art)."""
    cat = {}

    def add(name, w, h, fn):
        cat[name] = (w, h, fn)

    for f in range(1, 10):
        for hp in (100, 75, 50, 25):
            add('s_human_%d_%d' % (f, hp), 32, 44, lambda a, f=f, hp=hp: human(a, f, hp))
    for c in range(1, 6):
        add('s_v_%d' % c, 28, 28,
            lambda a, c=c: splat(a, 14, 14, 7, VCOL[c][0], VCOL[c][1], c, sw=2))
        add('s_c_%d' % c, 96, 96, lambda a, c=c: colour_icon(a, c))
        add('s_p_%d' % c, 48, 48, plus_button_padded)
        add('s_climate_%d' % c, 96, 96, lambda a, c=c: climate_icon(a, c))
        add('s_type_%d' % c, 96, 96, lambda a, c=c: type_icon(a, STATS[c - 1]))
    add('s_v', 28, 28, lambda a: splat(a, 14, 14, 7, VCOL[0][0], VCOL[0][1], 0, sw=2))
    add('s_acid', 48, 48, lambda a: splat(a, 24, 24, 13, '#b8e02a', '#efff8a', 9, 7))
    add('s_target', 24, 24, target_icon)
    add('s_dead', 40, 28, lambda a: corpse(a, 1))
    add('s_dead_2', 40, 28, lambda a: corpse(a, 2))
    add('s_dead_3', 40, 28, lambda a: corpse(a, 3))
    add('s_said', 90, 56, lambda a: bubble(a, [C(-14, 0, 4, '#8e94a6', sw=2),
                                              C(0, 0, 4, '#8e94a6', sw=2),
                                              C(14, 0, 4, '#8e94a6', sw=2)]))
    for k in range(31):
        add('s_said_%d' % k, 90, 56, lambda a, k=k: bubble(a, remark(a, k)))
    for name, clim in (('s_back_1', 1), ('s_back_2', 2), ('s_back_3', 3), ('s_back_4', 4),
                       ('s_back_5', 5), ('s_back', 4)):
        add(name, 600, 800, lambda a, clim=clim: field_bg(a, clim))
    add('s_back_22', 600, 800, lambda a: field_bg(a, 4, '#ff8a8a'))
    add('s_back_33', 600, 800, lambda a: field_bg(a, 4, '#8ae07a'))
    add('s_timer', 48, 48, speed_swirl)
    add('s_dna', 30, 40, lambda a: dna_pickup(a, 30, 40, False))
    add('s_super_dna', 40, 52, lambda a: dna_pickup(a, 40, 52, True))
    add('s_new_ach', 64, 64, new_ach)
    for n in range(1, 41):
        add('s_ach_%d' % n, 72, 72, lambda a, n=n: ach_medallion(a, n))
    add('s_lvl_up', 64, 64, lvl_up)
    for nat in (1, 2, 3):
        add('s_nation_%d' % nat, 96, 96, lambda a, nat=nat: nation_icon(a, nat))
    for kind, (en, ru) in LABELS.items():
        add('s_' + kind, 180, 40, lambda a, k=kind, w=en: stat_label(a, k, w))
        add('s_ru_' + kind, 180, 40, lambda a, k=kind, w=ru: stat_label(a, k, w))
    for kind in ('lvl', 'kills_stat', 'kills_state_stat', 'honor_stat', 're', 're_name',
                 're_state'):
        add('s_' + kind, 56, 56, lambda a, k=kind: icon(a, k))
    add('s_play', 120, 120, play_button)
    for kind in ('quit', 'sound', 'help', 'ach', 'code', 'share_online', 'rate_game', 'youtube'):
        add('s_' + kind, 64, 64, lambda a, k=kind: menu_button(a, k))
    add('s_en_help', 64, 44, lambda a: menu_button(a, 'en_help', 64, 44))
    add('s_ru_help', 64, 44, lambda a: menu_button(a, 'ru_help', 64, 44))
    for n in range(1, 16):
        add('s_state_%d' % n, 100, 70, lambda a, n=n: state_card(a, n))
    for lv in range(25, 201, 25):
        add('s_state_lvl_%d' % lv, 100, 70, lambda a, lv=lv: lock_card(a, lv))
    for p in range(1, 6):
        add('s_en_help_%d' % p, 540, 600, lambda a, p=p: help_page(a, p, 0))
        add('s_ru_help_%d' % p, 540, 600, lambda a, p=p: help_page(a, p, 1))
    add('s_popup_1_eng', POPUP_W, POPUP_H, lambda a: popup(a, 0))
    add('s_popup_1_ru', POPUP_W, POPUP_H, lambda a: popup(a, 1))
    add('s_win_en', 520, 170, lambda a: result_banner(a, 'win', 0))
    add('s_win_ru', 520, 170, lambda a: result_banner(a, 'win', 1))
    add('s_lost_en', 520, 170, lambda a: result_banner(a, 'lost', 0))
    add('s_lost_ru', 520, 170, lambda a: result_banner(a, 'lost', 1))
    add('s_secret', 520, 400, secret_lab)
    for kind in ('toxic', 'vaccine', 'dead', 'clock'):
        add('s_hud_' + kind, 20, 20, lambda a, k=kind: readout_icon(a, k))
    for kind in ('dev', 'land', 'pop'):
        add('s_county_' + kind, 20, 20, lambda a, k=kind: readout_icon(a, k))
    for kind in TITLES:
        add('s_title_%s_en' % kind, 420, 70, lambda a, k=kind: title_banner(a, k, 0))
        add('s_title_%s_ru' % kind, 420, 70, lambda a, k=kind: title_banner(a, k, 1))
    add('s_win_scene', 440, 200, win_scene)
    add('s_lost_scene', 440, 200, lost_scene)
    for kind in PASTEL:
        add('s_bg_' + kind, 600, 800, lambda a, k=kind: screen_bg(a, k))
    add('s_logo', 360, 110, logo)
    add('s_house_banner', 320, 50, lambda a: house_banner(a, 0))
    add('s_house_banner_ru', 320, 50, lambda a: house_banner(a, 1))
    add_outcome_art(add)
    return cat


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', default=os.path.join(here, '..', '..', 'assets', 'images'))
    ap.add_argument('--only', default='', help='draw only names starting with this')
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    count = 0
    for name, (w, h, fn) in sorted(catalogue().items()):
        if not name.startswith(args.only):
            continue
        art = Art(w, h)
        art.add(fn(art))
        with open(os.path.join(args.out, name + '.svg'), 'w', encoding='utf-8') as f:
            f.write(art.svg())
        count += 1
    print('%d images written to %s' % (count, os.path.normpath(args.out)))


if __name__ == '__main__':
    main()
