#!/usr/bin/env python3
"""Writes the structure mesh recipes of this folder: every building in its six looks.

The looks: NAME (day, bare), NAMEs (day, snow on the roofs), NAMEls (day, a dusting), and the night looks NAMEn,
NAMEns, NAMEnls with lit windows and lamps. A building fills its footprint: x from 0 to 10 x size x, y from 0 to
10 x size y, the anchor at the corner (0, 0), the door on the y = 0 side where the guests queue.
Run it from this folder after changing a building; the recipes are checked in.
"""
import os

COLOURS = dict(
    snow='fff4f8fc', glass='ffa8d0ea', lit='ffffd870', lamp='fffff0b0', door='ff4a2c18', stone='ff8a8a86',
    concrete='ff9c9c98', steel='ff5e6670', dark='ff2c2c30', wood='ffb07a48', log='ff8a5a3a', white='ffe8e8e4',
    red='ffc0302a', yellow='ffe8c020', green='ff3c7a3a', blue='ff2a5a9a', orange='ffe07a20', purple='ff6a3a8a',
    pink='ffd87aa0', cyan='ff30c0d0', slate='ff4a5260', beige='ffd8c8a0', gold='ffd0a030', brick='ffa04a32',
    water='ff3a7ac0', tan='ffc8a878', black='ff1a1a1c', grass='ff5a8a4a',
)


class B:
    def __init__(self, name, sx, sy, note):
        self.name, self.sx, self.sy, self.note = name, sx, sy, note
        self.W, self.D = 10.0 * sx, 10.0 * sy
        self.parts = []  # (kind, material, numbers, roof?)
        self.windows = []  # boxes that light up at night
        self.lights = []  # lamp positions
        self.smoke = None

    def box(self, m, x0, y0, z0, x1, y1, z1, roof=False):
        self.parts.append(('box', m, (x0, y0, z0, x1, y1, z1), roof))

    def cyl(self, m, x, y, z, r, h, seg=12, roof=False):
        self.parts.append(('cylinder', m, (x, y, z, r, h, seg), roof))

    def cone(self, m, x, y, z, r, h, seg=12, roof=False):
        self.parts.append(('cone', m, (x, y, z, r, h, seg), roof))

    def window(self, x0, y0, z0, x1, y1, z1):
        self.windows.append((x0, y0, z0, x1, y1, z1))

    def house(self, x0, y0, x1, y1, h, wall, roof, steps=3, overhang=0.6, rise=1.2):
        """Walls and a stepped gable roof running along x."""
        self.box(wall, x0, y0, 0, x1, y1, h)
        ym = (y0 + y1) / 2
        half = (y1 - y0) / 2 + overhang
        for k in range(steps):
            w = half * (1 - k / steps)
            self.box(roof, x0 - overhang, ym - w, h + k * rise, x1 + overhang, ym + w, h + (k + 1) * rise, roof=True)
        return h + steps * rise

    def front_windows(self, x0, x1, z0, z1, n, y=0.0):
        step = (x1 - x0) / n
        for k in range(n):
            a = x0 + k * step + step * 0.25
            self.window(a, y - 0.15, z0, a + step * 0.5, y + 0.05, z1)

    def door(self, x, w=1.6, h=2.4):
        self.box('door', x - w / 2, -0.2, 0, x + w / 2, 0.05, h)


def finish(b, look):
    night = look.startswith('n')
    snow = look.lstrip('n')
    lines = ['# %s (%s look): %s' % (b.name, look or 'day', b.note), 'mesh bldg_%s%s' % (b.name, look)]
    used = sorted({p[1] for p in b.parts} | {'glass', 'lit', 'snow', 'lamp', 'door', 'steel'})
    for m in used:
        lines.append('material %s %s' % (m, COLOURS[m]))
    for kind, m, nums, roof in b.parts:
        lines.append('%s %s %s' % (kind, m, ' '.join(fmt(v) for v in nums)))
        if roof and snow:
            # Snow on top of every roof piece: a full cover, or a thin dusting in the middle.
            if kind == 'box':
                x0, y0, z0, x1, y1, z1 = nums
                # The cover stays inside the roof's edges so the roof colour still tells the building.
                t = 0.25 if snow == 's' else 0.1
                ix = (x1 - x0) * (0.08 if snow == 's' else 0.25)
                iy = (y1 - y0) * (0.12 if snow == 's' else 0.3)
                lines.append('box snow %s' % ' '.join(fmt(v) for v in (x0 + ix, y0 + iy, z1, x1 - ix, y1 - iy, z1 + t)))
            else:
                x, y, z, r, h, seg = nums
                if kind == 'cylinder':
                    rr = r if snow == 's' else r * 0.7
                    lines.append('cylinder snow %s' % ' '.join(fmt(v) for v in (x, y, z + h, rr, 0.3, seg)))
    for w in b.windows:
        lines.append('box %s %s' % ('lit' if night else 'glass', ' '.join(fmt(v) for v in w)))
    for k, (x, y, z) in enumerate(b.lights):
        lines.append('cylinder steel %s' % ' '.join(fmt(v) for v in (x, y, 0, 0.12, z, 6)))
        lines.append('box lamp %s' % ' '.join(fmt(v) for v in (x - 0.3, y - 0.3, z, x + 0.3, y + 0.3, z + 0.4)))
    if snow:
        # Snow banks along the front.
        t = 0.5 if snow == 's' else 0.2
        lines.append('box snow %s' % ' '.join(fmt(v) for v in (0.3, -1.2, 0, b.W * 0.25, -0.4, t)))
        lines.append('box snow %s' % ' '.join(fmt(v) for v in (b.W * 0.75, -1.2, 0, b.W - 0.3, -0.4, t)))
    cx = b.W / 2
    for k in range(6):
        lines.append('attach string,pt%d %s -%s 0' % (k, fmt(cx), fmt(2 + 3 * k)))
    lines.append('attach string,maint0 %s %s 0' % (fmt(b.W + 1.5), fmt(b.D / 2)))
    if b.smoke:
        lines.append('attach string,smoke %s %s %s' % tuple(fmt(v) for v in b.smoke))
    for k in range(10):
        lines.append('attach string,staff%d %s %s 0' % (k, fmt(1 + (k % 5) * (b.W - 2) / 4), fmt(b.D + 1 + (k // 5) * 1.5)))
    if night:
        for k, (x, y, z) in enumerate(b.lights):
            lines.append('attach light%d %s %s %s' % (k, fmt(x), fmt(y), fmt(z + 0.2)))
            # The lamp itself: a warm point light the building puts into its cells after dark.
            lines.append('light 3 %s %s %s 1.0 0.85 0.55 40' % (fmt(x), fmt(y), fmt(z + 0.2)))
    return '\n'.join(lines) + '\n'


def fmt(v):
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def buildings():
    out = []

    def new(name, sx, sy, note):
        b = B(name, sx, sy, note)
        out.append(b)
        return b

    # The base lodge: a big timber lodge, dark red roof, stone chimney, porch and lamps.
    b = new('lodge', 4, 3, 'timber lodge with a red roof and a stone chimney')
    top = b.house(3, 4, 37, 26, 6, 'wood', 'red', steps=4, overhang=1.0, rise=1.4)
    b.box('stone', 28, 18, 0, 31, 21, top + 2.5)
    b.smoke = (29.5, 19.5, top + 2.8)
    b.box('log', 12, -1, 0, 28, 4, 0.4)
    b.box('red', 11, -1.5, 3.6, 29, 4, 4.2, roof=True)
    b.door(20, 2.4, 3.0)
    b.front_windows(4, 36, 2.2, 4.6, 6, y=4)
    b.lights = [(10, -1.5, 3.5), (30, -1.5, 3.5)]
    # The grand lodge: two wings and a tall centre hall.
    b = new('grandlodge', 4, 3, 'two-winged lodge with a tall hall')
    b.house(1, 3, 15, 27, 7, 'wood', 'red', steps=3)
    b.house(25, 3, 39, 27, 7, 'wood', 'red', steps=3)
    top = b.house(13, 1, 27, 29, 11, 'log', 'red', steps=4, rise=1.5)
    b.box('stone', 18, 22, 0, 21, 25, top + 2)
    b.smoke = (19.5, 23.5, top + 2.3)
    b.door(20, 3, 3.4)
    b.front_windows(2, 14, 3, 5.5, 3, y=3)
    b.front_windows(26, 38, 3, 5.5, 3, y=3)
    b.front_windows(14, 26, 6, 9, 3, y=1)
    b.lights = [(12, -1.5, 3.5), (28, -1.5, 3.5), (20, -3, 4)]
    # Snack bar: a kiosk under a yellow-and-red striped awning.
    b = new('snackbar', 2, 2, 'kiosk with a striped awning')
    b.box('white', 3, 6, 0, 17, 17, 4)
    b.box('yellow', 2.5, 5.5, 4, 17.5, 17.5, 4.6, roof=True)
    for k in range(5):
        b.box('red' if k % 2 == 0 else 'yellow', 3 + k * 2.8, 1.5, 3.2, 5.8 + k * 2.8, 6, 3.6)
    b.box('wood', 4, 5, 0, 16, 6, 1.2)
    b.window(4, 5.8, 1.3, 16, 6.0, 3.0)
    b.lights = [(3, 1, 3)]
    # Restaurant: green roof, sun terrace with parasols.
    b = new('restaurant', 3, 3, 'restaurant with a green roof and a terrace of parasols')
    top = b.house(3, 12, 27, 28, 5, 'beige', 'green', steps=3)
    b.box('wood', 2, 1, 0, 28, 11, 0.5)
    for k, x in enumerate((7, 15, 23)):
        b.cyl('white', x, 6, 0.5, 1.0, 1.0, 8)
        b.cyl('steel', x, 6, 1.5, 0.1, 1.8, 6)
        b.cone('red' if k != 1 else 'yellow', x, 6, 3.3, 3.0, 1.2, 10, roof=True)
    b.box('stone', 22, 22, 0, 24.5, 24.5, top + 2)
    b.smoke = (23.2, 23.2, top + 2.3)
    b.front_windows(4, 26, 1.5, 4, 5, y=12)
    b.lights = [(2.5, 1.5, 3), (27.5, 1.5, 3)]
    # Restrooms: a small block with a blue roof.
    b = new('restrooms', 1, 1, 'small block with a blue roof')
    b.house(1.5, 2, 8.5, 8.5, 3, 'white', 'blue', steps=2, overhang=0.4, rise=0.8)
    b.box('blue', 2, -0.2, 1.8, 3.5, 0.1, 3.0)
    b.box('door', 4, -0.2, 0, 6, 0.05, 2.2)
    b.lights = [(8.5, -0.8, 2.8)]
    # First aid: white with a red cross on the roof.
    b = new('firstaid', 2, 2, 'white station with a red cross on its flat roof')
    b.box('white', 2, 2, 0, 18, 18, 5)
    b.box('white', 1.6, 1.6, 5, 18.4, 18.4, 5.4, roof=True)
    b.box('red', 8, 3.5, 5.4, 12, 16.5, 5.9)
    b.box('red', 3.5, 8, 5.4, 16.5, 12, 5.9)
    b.door(10, 3, 2.6)
    b.front_windows(2, 18, 2.5, 4, 4, y=2)
    b.lights = [(1, -1, 3.2)]
    # Warming hut: a tiny log hut with a stove pipe.
    b = new('warminghut', 1, 1, 'tiny log hut with a stove pipe')
    top = b.house(1.5, 2, 8.5, 8, 2.6, 'log', 'brick', steps=3, overhang=0.4, rise=0.7)
    b.cyl('dark', 6.5, 6, top - 1, 0.3, 2.2, 8)
    b.smoke = (6.5, 6, top + 1.4)
    b.door(5, 1.2, 2.0)
    b.window(2, 1.85, 1.2, 3.5, 2.0, 2.0)
    b.lights = [(1, -0.8, 2.4)]
    # Rental: orange roof, racks of coloured skis out front.
    b = new('rental', 2, 2, 'shop with an orange roof and racks of skis')
    b.house(2, 8, 18, 18, 4.5, 'wood', 'orange', steps=3)
    b.box('steel', 2, 3, 0, 18, 3.6, 2.2)
    for k in range(12):
        b.box(('red', 'blue', 'yellow', 'green')[k % 4], 2.5 + k * 1.3, 2.7, 0, 3.1 + k * 1.3, 3.0, 2.4)
    b.door(10, 2, 2.6)
    b.front_windows(2, 18, 1.5, 3.5, 4, y=8)
    b.lights = [(1.5, 2, 3)]
    # Ski lockers: grey rows of lockers under a lean-to.
    b = new('lockers', 1, 2, 'rows of lockers under a lean-to')
    b.box('concrete', 0.5, 0.5, 0, 9.5, 19.5, 0.3)
    for k in range(3):
        b.box('steel', 1 + k * 3, 2, 0.3, 2.6 + k * 3, 18, 2.6)
    b.box('slate', 0.3, 1, 2.8, 9.7, 19, 3.2, roof=True)
    b.lights = [(9.6, 0.5, 2.8)]
    # Ski school: purple roof and a flag.
    b = new('skischool', 2, 2, 'chalet with a purple roof and a flag')
    top = b.house(2, 5, 18, 17, 4.5, 'beige', 'purple', steps=3)
    b.cyl('steel', 3, 2, 0, 0.12, 8, 6)
    b.box('yellow', 3.1, 1.9, 6.4, 5.6, 2.1, 7.9)
    b.door(10, 2, 2.6)
    b.front_windows(2, 18, 1.5, 3.5, 4, y=5)
    b.lights = [(17, 2, 3)]
    # Ski patrol hut: red walls with a white cross.
    b = new('patrolhut', 2, 1, 'red hut with a white cross')
    b.house(1, 1.5, 19, 8.5, 3.5, 'red', 'slate', steps=2, overhang=0.5, rise=0.9)
    b.box('white', 13, 1.3, 1.2, 14.4, 1.5, 3.2)
    b.box('white', 12.1, 1.3, 1.5, 15.3, 1.5, 2.9)
    b.door(6, 2, 2.4)
    b.lights = [(19.5, 0.5, 3)]
    # Rescue helipad: a grey pad with a yellow ring and a small hangar.
    b = new('helipad', 3, 3, 'landing pad with a yellow ring and a rescue helicopter')
    b.box('concrete', 1, 1, 0, 29, 29, 0.3)
    b.cyl('yellow', 15, 15, 0.3, 9, 0.1, 20)
    b.cyl('concrete', 15, 15, 0.3, 8, 0.12, 20)
    b.box('yellow', 12, 11, 0.42, 13.2, 19, 0.5)
    b.box('yellow', 16.8, 11, 0.42, 18, 19, 0.5)
    b.box('yellow', 13.2, 14.4, 0.42, 16.8, 15.6, 0.5)
    b.box('red', 13, 16, 0.5, 17, 24, 2.6, roof=True)
    b.box('red', 14.5, 24, 1.6, 15.5, 28, 2.2)
    b.box('dark', 6, 19.7, 3.0, 24, 20.3, 3.2)
    b.cyl('dark', 15, 20, 2.6, 0.3, 0.4, 6)
    b.lights = [(1.5, 1.5, 1), (28.5, 1.5, 1), (1.5, 28.5, 1), (28.5, 28.5, 1)]
    # Gift shop: pink roof and a bay window.
    b = new('giftshop', 2, 2, 'shop with a pink roof and a bay window')
    b.house(2, 4, 18, 17, 4.5, 'white', 'pink', steps=3)
    b.box('pink', 5, 2, 0, 15, 4, 3, roof=True)
    b.window(5.5, 1.8, 0.8, 14.5, 2.0, 2.6)
    b.lights = [(3, 1, 3), (17, 1, 3)]
    # Arcade: a flat neon block.
    b = new('arcade', 2, 2, 'flat block with neon bands')
    b.box('dark', 1.5, 2, 0, 18.5, 18, 5.5)
    b.box('purple', 1.2, 1.7, 5.5, 18.8, 18.3, 6.0, roof=True)
    b.box('cyan', 1.4, 1.8, 4.2, 18.6, 2.0, 4.8)
    b.box('pink', 1.4, 1.8, 3.2, 18.6, 2.0, 3.6)
    b.box('cyan', 6, 6, 6.0, 14, 14, 6.4)
    b.door(10, 3, 2.6)
    b.lights = [(1, 1, 4), (19, 1, 4)]
    # Resort entrance: two stone posts and a timber arch with a banner.
    b = new('entrance', 2, 1, 'timber arch gate on stone posts')
    b.box('stone', 1, 3.5, 0, 3.5, 6.5, 5)
    b.box('stone', 16.5, 3.5, 0, 19, 6.5, 5)
    b.box('log', 0.5, 3.8, 5, 19.5, 6.2, 6.2, roof=True)
    b.box('blue', 4, 4.6, 3.6, 16, 5.4, 5)
    b.box('log', 6, 7.5, 0, 14, 9.5, 2.6)
    b.box('slate', 5.6, 7.2, 2.6, 14.4, 9.8, 3.0, roof=True)
    b.lights = [(2.2, 2.5, 5.5), (17.8, 2.5, 5.5)]
    # Snowmobile patrol garage: two doors, parked snowmobiles.
    b = new('snowmobilegarage', 2, 2, 'garage with two doors and snowmobiles')
    b.house(1.5, 6, 18.5, 18, 4.5, 'slate', 'dark', steps=2)
    b.box('steel', 3, 5.8, 0, 8.5, 6.05, 3.4)
    b.box('steel', 11.5, 5.8, 0, 17, 6.05, 3.4)
    for x in (4, 13):
        b.box('red', x, 1.5, 0.2, x + 3, 3, 1.0)
        b.box('black', x + 0.3, 1.7, 1.0, x + 1.6, 2.8, 1.4)
    b.lights = [(10, 5, 3.6)]
    # Mountain inn: three storeys with a blue roof.
    b = new('inn', 3, 2, 'three-storey inn with a blue roof')
    top = b.house(2, 3, 28, 17, 9, 'beige', 'blue', steps=4)
    for z in (1.5, 4.5, 7.2):
        b.front_windows(2, 28, z, z + 1.4, 7, y=3)
    b.box('brick', 23, 12, 0, 25.5, 14.5, top + 2)
    b.smoke = (24.2, 13.2, top + 2.3)
    b.door(15, 2.4, 2.8)
    b.lights = [(13, 1.5, 3), (17, 1.5, 3)]
    # Slopeside hotel: a long slate-roofed block with a spa dome.
    b = new('hotel', 3, 2, 'long hotel with a slate roof and a glass spa dome')
    b.house(1, 2, 29, 14, 12, 'white', 'slate', steps=4)
    for z in (1.5, 4.5, 7.5, 10.2):
        b.front_windows(1, 29, z, z + 1.5, 9, y=2)
    b.cyl('glass', 24, 17, 0, 2.8, 2.0, 14, roof=True)
    b.door(15, 3, 3)
    b.lights = [(12, 0.8, 3.2), (18, 0.8, 3.2), (20, 18, 2.4)]
    # Staff dormitory: a long beige house.
    b = new('dormitory', 2, 2, 'long beige house')
    b.house(2, 3, 18, 17, 6, 'beige', 'brick', steps=3)
    for z in (1.5, 4.0):
        b.front_windows(2, 18, z, z + 1.2, 5, y=3)
    b.door(10)
    b.lights = [(9, 1.5, 3)]
    # Maintenance garage: corrugated steel with a wide door.
    b = new('garage', 2, 2, 'steel shed with a wide door')
    b.house(1.5, 3, 18.5, 18, 5.5, 'steel', 'slate', steps=2, rise=0.8)
    b.box('yellow', 5, 2.8, 0, 15, 3.05, 4.5)
    b.box('black', 5, 2.75, 4.2, 15, 2.8, 4.5)
    b.lights = [(3, 2, 4.2), (17, 2, 4.2)]
    # Service station: garage, canopy and fuel pumps.
    b = new('servicestation', 3, 2, 'service shed with a canopy and fuel pumps')
    b.house(14, 3, 29, 18, 5.5, 'steel', 'slate', steps=2, rise=0.8)
    b.box('yellow', 17, 2.8, 0, 26, 3.05, 4.5)
    b.box('white', 1, 2, 4.5, 12, 12, 5.0, roof=True)
    b.box('red', 1, 1.9, 4.0, 12, 2.1, 4.5)
    for y in (5, 9):
        b.cyl('steel', 1.5, y, 0, 0.2, 4.5, 6)
        b.cyl('steel', 11.5, y, 0, 0.2, 4.5, 6)
        b.box('red', 5.5, y - 0.5, 0, 7, y + 0.5, 1.8)
    b.lights = [(6.5, 3, 4.6), (6.5, 11, 4.6)]
    # Snow maker / groomer shop: a tall shed with an orange groomer parked in front.
    b = new('groomershop', 3, 2, 'tall shed with an orange groomer parked out front')
    b.house(2, 7, 28, 19, 7, 'steel', 'dark', steps=2, rise=1.0)
    b.box('black', 5, 6.8, 0, 14, 7.05, 6)
    b.box('orange', 17, 1, 0.8, 25, 5.5, 3.2)
    b.box('glass', 22, 1.4, 3.2, 25, 5.1, 4.6)
    b.box('black', 16.5, 0.6, 0, 25.5, 1.4, 1.2)
    b.box('black', 16.5, 5.1, 0, 25.5, 5.9, 1.2)
    b.box('steel', 15, 1, 0.4, 17, 5.5, 2.2)
    b.lights = [(3, 6, 5), (27, 6, 5)]
    # Avalanche control: a concrete bunker with warning stripes.
    b = new('avalanche', 2, 2, 'concrete bunker with warning stripes')
    b.box('concrete', 2, 3, 0, 18, 17, 4)
    b.box('concrete', 1.6, 2.6, 4, 18.4, 17.4, 4.6, roof=True)
    for k in range(6):
        b.box('yellow' if k % 2 == 0 else 'red', 2 + k * 2.67, 2.8, 2.4, 4.67 + k * 2.67, 3.0, 3.4)
    b.box('steel', 8, 2.8, 0, 12, 3.0, 2.3)
    b.cyl('dark', 14, 12, 4.6, 0.8, 2.5, 8)
    b.lights = [(2, 2, 4)]
    # Diesel power plant: an industrial hall with two smoke stacks.
    b = new('powerplant', 3, 3, 'industrial hall with two striped smoke stacks')
    b.box('brick', 2, 3, 0, 28, 20, 7)
    b.box('slate', 1.6, 2.6, 7, 28.4, 20.4, 7.6, roof=True)
    b.cyl('concrete', 8, 25, 0, 2, 14, 12)
    b.cyl('red', 8, 25, 11, 2.05, 1.2, 12)
    b.cyl('concrete', 20, 25, 0, 2, 14, 12)
    b.cyl('red', 20, 25, 11, 2.05, 1.2, 12)
    b.smoke = (8, 25, 14.3)
    b.box('steel', 4, 21, 0, 26, 23, 2)
    b.front_windows(2, 28, 3, 5.5, 6, y=3)
    b.lights = [(2, 2, 6), (28, 2, 6)]
    # Hydro power plant: a hall, a penstock pipe and a pool.
    b = new('hydroplant', 3, 3, 'hall with a blue penstock and a pool')
    b.box('white', 2, 2, 0, 20, 14, 6)
    b.box('blue', 1.6, 1.6, 6, 20.4, 14.4, 6.6, roof=True)
    b.box('water', 3, 17, 0, 27, 28, 0.4)
    b.box('stone', 2.5, 16.5, 0, 27.5, 17, 1.0)
    b.box('blue', 21, 6, 1, 28, 8, 3, roof=True)
    b.box('blue', 26, 8, 1, 28, 28, 3, roof=True)
    b.front_windows(2, 20, 2.5, 4.5, 4, y=2)
    b.lights = [(21, 1, 5)]
    # Weather station: a hut, a mast and a radar dome.
    b = new('weatherstation', 1, 1, 'hut with a mast and a white radar dome')
    b.house(1, 1.5, 6, 6.5, 2.6, 'white', 'slate', steps=2, overhang=0.3, rise=0.6)
    b.cyl('steel', 8, 7.5, 0, 0.15, 7, 6)
    b.box('steel', 7, 7.3, 6, 9, 7.7, 6.2)
    b.cyl('white', 8, 3, 0, 0.8, 3, 10)
    b.cone('white', 8, 3, 3, 1.4, 1.6, 12, roof=True)
    b.lights = [(8, 7.5, 7)]
    # Sanitation plant: round tanks and a control hut.
    b = new('sanitation', 2, 2, 'round tanks beside a control hut')
    b.cyl('concrete', 6, 13, 0, 4.5, 3.5, 16, roof=True)
    b.cyl('green', 6, 13, 3.5, 4, 0.2, 16)
    b.cyl('concrete', 15, 6, 0, 3, 3.0, 14, roof=True)
    b.house(1.5, 1.5, 8.5, 6.5, 3, 'beige', 'green', steps=2, overhang=0.3, rise=0.6)
    b.lights = [(10, 1, 3)]
    # Radio station: a studio and a tall red-and-white mast.
    b = new('radio', 1, 1, 'studio hut under a tall red-and-white mast')
    b.house(1, 1, 6.5, 6, 3, 'white', 'red', steps=2, overhang=0.3, rise=0.6)
    for k in range(5):
        b.cyl('red' if k % 2 == 0 else 'white', 8, 7.8, k * 3.2, 0.35, 3.2, 6)
    b.cone('steel', 8, 7.8, 16, 0.35, 1.2, 6)
    b.lights = [(8, 7.8, 17)]
    # Snowmobile tours: a hut with a line of snowmobiles.
    b = new('snowmobiletours', 2, 2, 'booking hut and a line of snowmobiles')
    b.house(2, 11, 12, 18, 3.5, 'log', 'green', steps=2)
    for k in range(4):
        x = 2 + k * 4.2
        b.box(('yellow', 'red', 'blue', 'orange')[k], x, 2, 0.2, x + 2.4, 6, 1.0)
        b.box('black', x + 0.4, 4, 1.0, x + 2.0, 5.5, 1.5)
    b.lights = [(13, 10, 3)]
    # Heli tours: a pad with a blue helicopter and a booking hut.
    b = new('helitours', 3, 3, 'pad with a blue tour helicopter')
    b.box('concrete', 1, 1, 0, 22, 29, 0.3)
    b.cyl('white', 11.5, 15, 0.3, 8, 0.1, 20)
    b.cyl('concrete', 11.5, 15, 0.3, 7.2, 0.12, 20)
    b.box('blue', 9.5, 11, 0.5, 13.5, 19, 2.8, roof=True)
    b.box('blue', 11, 19, 1.8, 12, 24, 2.4)
    b.box('dark', 3, 14.7, 3.2, 20, 15.3, 3.4)
    b.house(23, 18, 29, 28, 3.2, 'wood', 'blue', steps=2, overhang=0.4, rise=0.7)
    b.lights = [(1.5, 1.5, 1), (21.5, 28.5, 1)]
    # Realtor: a small house with a sign.
    b = new('realtor', 1, 1, 'small house with a sign board')
    b.house(2, 3, 8.5, 9, 3.2, 'white', 'green', steps=3, overhang=0.4, rise=0.7)
    b.cyl('steel', 1, 1, 0, 0.1, 2.2, 6)
    b.box('gold', 0.8, 0.9, 1.4, 2.8, 1.1, 2.4)
    b.door(5.2, 1.2, 2.2)
    b.lights = [(8.8, 2.5, 2.6)]
    # Marketing office: an office with a billboard on the roof.
    b = new('marketing', 1, 1, 'office with a billboard on the roof')
    b.box('beige', 1, 2, 0, 9, 9, 4)
    b.box('slate', 0.8, 1.8, 4, 9.2, 9.2, 4.3, roof=True)
    b.box('steel', 2, 5, 4.3, 2.3, 5.3, 5.5)
    b.box('steel', 7.7, 5, 4.3, 8, 5.3, 5.5)
    b.box('orange', 1, 4.8, 5.5, 9, 5.2, 8)
    b.front_windows(1, 9, 1.4, 3.2, 3, y=2)
    b.lights = [(5, 4.5, 8)]
    # Security office: a booth with a blue light.
    b = new('security', 1, 1, 'guard booth with a blue beacon')
    b.box('dark', 2, 2, 0, 8, 8, 3.2)
    b.box('slate', 1.7, 1.7, 3.2, 8.3, 8.3, 3.6, roof=True)
    b.cyl('blue', 5, 5, 3.6, 0.5, 0.6, 8)
    b.window(2.5, 1.85, 1.3, 7.5, 2.0, 2.8)
    b.lights = [(5, 5, 4.2)]
    # Bank: white columns under a gold roof.
    b = new('bank', 1, 1, 'white hall with columns and a gold roof')
    b.box('white', 1.5, 3.5, 0, 8.5, 9, 4)
    for x in (2.2, 4.0, 6.0, 7.8):
        b.cyl('white', x, 2.2, 0, 0.35, 4, 8)
    b.box('gold', 1.2, 1.2, 4, 8.8, 9.3, 4.6, roof=True)
    b.box('gold', 2, 1.6, 4.6, 8, 8.9, 5.2, roof=True)
    b.lights = [(1, 1, 3)]
    # Day care: a colourful house and play blocks.
    b = new('daycare', 2, 1, 'colourful house with play blocks')
    b.house(1, 2, 12, 9, 3.5, 'yellow', 'red', steps=3, overhang=0.4, rise=0.8)
    b.box('blue', 14, 2, 0, 16, 4, 2)
    b.box('green', 16.5, 2, 0, 18.5, 4, 1.5)
    b.box('red', 14.5, 5, 0, 17.5, 8, 1)
    b.cone('orange', 17, 7, 1, 1, 1.5, 8, roof=True)
    b.door(6.5, 1.4, 2.4)
    b.lights = [(13, 1, 3)]
    # Wildlife office: a green cabin with antlers over the door.
    b = new('wildlife', 1, 1, 'green cabin with antlers over the door')
    b.house(1.5, 2.5, 8.5, 8.5, 3, 'green', 'log', steps=3, overhang=0.4, rise=0.7)
    b.box('tan', 3.6, 2.3, 3.0, 6.4, 2.5, 3.3)
    b.box('tan', 3.6, 2.3, 3.3, 3.9, 2.5, 4.1)
    b.box('tan', 6.1, 2.3, 3.3, 6.4, 2.5, 4.1)
    b.door(5, 1.2, 2.2)
    b.lights = [(8.8, 2, 2.6)]
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for b in buildings():
        for look in ('', 's', 'ls', 'n', 'ns', 'nls'):
            with open(os.path.join(here, 'bldg_%s%s.recipe' % (b.name, look)), 'w') as f:
                f.write(finish(b, look))


if __name__ == '__main__':
    main()
