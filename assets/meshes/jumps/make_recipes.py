#!/usr/bin/env python3
"""Writes the recipes of the run markers and of the ski jump, half-pipe and race course pieces (checked in; run
again after changing this file).

A piece is drawn at its position with x along the run (0 .. 10 a cell, the ramp of a ski jump 30, the pipe's and the
course's ramp piece 20), y across (0 .. 20 for the ski jump, 0 .. 40 for the half-pipe and the race course), z up.
Tiles tilt with the ground through their frames: the far edge drops 2 a frame from the flat frame (3 on the ski
jump, 4 on the half-pipe and the race course), ten frames in all. The S and SM variants are the same pieces under
fresh snow and under melting snow.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

LOOKS = {
    "": {"snow": "fff0f4f8", "wood": "ff8a5a3a", "roof": "ff3c4a5a"},
    "_s": {"snow": "fffafcff", "wood": "ff9a7a62", "roof": "ffe8eef4"},
    "_sm": {"snow": "ffd8dcd8", "wood": "ff7a5030", "roof": "ff6c747c"},
}


def header(name, look, extra=""):
    c = LOOKS[look]
    return (f"# {name}: made by make_recipes.py\nmesh {name}\n"
            f"material snow {c['snow']}\nmaterial wood {c['wood']}\nmaterial roof {c['roof']}\n"
            "material steel ff5e6670\nmaterial red ffd03028\nmaterial blue ff2850c8\nmaterial ice ffa8d8f0\n"
            "material black ff202020\nmaterial green ff28a040\nmaterial yellow ffe8c820\nmaterial white ffffffff\n"
            + extra)


def queue(across_mid):
    # The waiting line forms uphill of the start, against the run.
    lines = [f"attach string,pt{k} {1 - 4 * k} {across_mid} 1" for k in range(5)]
    return "\n".join(lines) + "\n"


def start_hut(width, look):
    w = width
    return (f"box snow 0 0 0 10 {w} 1\n"
            f"box wood 1 {w - 6} 1 7 {w - 1} 6\n"
            f"box roof 0.5 {w - 6.5} 6 7.5 {w - 0.5} 6.6\n"
            f"box wood 7 {w - 5} 2 7.2 {w - 2} 4\n"
            f"cylinder steel 9 1 1 0.15 8 8\nbox red 9 1.2 7 9.2 3.4 8.4\n")


def gate(width):
    w = width
    return (f"box snow 0 0 0 10 {w} 0.8\n"
            f"cylinder steel 5 {w * 0.3} 0.8 0.2 4 8\ncylinder steel 5 {w * 0.7} 0.8 0.2 4 8\n"
            f"box red 4.8 {w * 0.3} 4.4 5.2 {w * 0.7} 4.8\n"
            f"box steel 4.9 {w * 0.35} 1.4 5.1 {w * 0.65} 1.6\n")


def write(name, text):
    with open(os.path.join(HERE, name + ".recipe"), "w") as f:
        f.write(text)


def ski_jump(look):
    write("skijump_start" + look, header("skijump_start" + look, look) + start_hut(20, look) + queue(10)
          + "attach string,maint0 8 2 1\n")
    write("skijump_gate" + look, header("skijump_gate" + look, look) + gate(20))
    if look == "":
        # The in-run and landing hill: a packed track with side rails.
        write("skijump_tile", header("skijump_tile", look) + "slope 10 3 2 0 10\n"
              "box snow 0 3 0 10 17 0.6\nbox wood 0 2.4 0 10 3 1.6\nbox wood 0 17 0 10 17.6 1.6\n")
        # The kicker over three cells, stepped up to its lip, and the flight beyond it.
        write("skijump_ramp", header("skijump_ramp", look) +
              "box snow 0 3 0 10 17 1\nbox snow 10 3 0 20 17 2.6\nbox snow 20 3 0 28 17 4.6\n"
              "box ice 27 3 4.6 28 17 4.9\nbox wood 0 2.4 0 28 3 5.4\nbox wood 0 17 0 28 17.6 5.4\n"
              "attach string,pt0 1 10 1.2\nattach string,pt1 15 10 3\nattach string,pt2 27.5 10 5\n"
              "attach string,pt3 40 10 7\n")
    write("skijump_end" + look, header("skijump_end" + look, look) +
          "box snow 0 0 0 10 20 0.5\nbox red 9 0 0.5 9.4 20 1.4\n"
          "cylinder steel 2 1 0.5 0.15 4 8\nbox yellow 1.6 0 3.2 2.4 3 5\n"
          "attach string,pt0 5 10 0.5\nattach string,sign 2 1 4\n")


# The pipe's wall points: the left wall at y 4, the right at 36, twice along each section.
PIPE_POINTS = ("attach string,ptl0 3 5 3\nattach string,ptl1 7 5 3\n"
               "attach string,ptr0 3 35 3\nattach string,ptr1 7 35 3\n")


def half_pipe(look):
    write("halfpipe_start" + look, header("halfpipe_start" + look, look) + start_hut(40, look) + queue(20)
          + "attach string,maint0 8 2 1\n")
    write("halfpipe_gate" + look, header("halfpipe_gate" + look, look) + gate(40))
    if look == "":
        # A pipe section: the walls' lips and copings; the floor and walls are the terrain's channel.
        write("halfpipe_tile", header("halfpipe_tile", look) + "slope 10 4 2 0 10\n"
              "box snow 0 0 0 10 3 1.2\nbox snow 0 37 0 10 40 1.2\n"
              "box steel 0 2.8 1.2 10 3.2 1.5\nbox steel 0 36.8 1.2 10 37.2 1.5\n"
              "box ice 0 14 -6.4 10 26 -6.2\nbox ice 0 6 -4.6 10 14 -4.4\nbox ice 0 26 -4.6 10 34 -4.4\n"
              + PIPE_POINTS)
        # The run-out at the pipe's foot over two cells; it carries the same wall points as the sections.
        write("halfpipe_ramp", header("halfpipe_ramp", look) +
              "box snow 0 0 0 20 40 0.6\nbox snow 0 0 0.6 4 40 1.6\nbox steel 0 0 1.6 0.4 40 1.8\n"
              + PIPE_POINTS)
    write("halfpipe_end" + look, header("halfpipe_end" + look, look) +
          "box snow 0 0 0 10 40 0.5\nbox blue 9 0 0.5 9.4 40 1.4\n"
          "cylinder steel 2 2 0.5 0.15 4 8\nbox yellow 1.6 1 3.2 2.4 4 5\n"
          "attach string,pt0 5 20 0.5\nattach string,sign 2 2 4\n")


def race_course(look):
    write("race_start" + look, header("race_start" + look, look) + start_hut(40, look) + queue(20)
          + "attach string,maint0 8 2 1\n")
    write("race_gate" + look, header("race_gate" + look, look) + gate(40))
    if look == "":
        # A course section: a red and a blue gate the racing line swings through.
        write("race_tile", header("race_tile", look) + "slope 10 4 2 0 10\n"
              "box snow 0 8 0 10 32 0.3\n"
              "cylinder red 2 12 0.3 0.15 3 6\ncylinder red 2 16 0.3 0.15 3 6\nbox red 1.9 12 2.2 2.1 16 3\n"
              "cylinder blue 7 24 0.3 0.15 3 6\ncylinder blue 7 28 0.3 0.15 3 6\nbox blue 6.9 24 2.2 7.1 28 3\n"
              "attach string,pt0 2 14 0.5\nattach string,pt1 7 26 0.5\n")
        # The finish arch over two cells.
        write("race_ramp", header("race_ramp", look) +
              "box snow 0 4 0 20 36 0.4\ncylinder steel 10 5 0.4 0.4 8 8\ncylinder steel 10 35 0.4 0.4 8 8\n"
              "box red 9.6 5 7.4 10.4 35 9\nbox white 9.7 12 7.6 10.3 28 8.8\n")
    write("race_end" + look, header("race_end" + look, look) +
          "box snow 0 0 0 10 40 0.5\nbox red 9 0 0.5 9.4 40 1.4\nbox blue 0 0 0.5 10 0.4 1.4\n"
          "box blue 0 39.6 0.5 10 40 1.4\n"
          "attach string,pt0 5 20 0.5\nattach string,sign 2 2 4\n")


MARKERS = {
    # name: the symbol on the sign board of each difficulty (a disc, a square, a diamond, two diamonds), seen
    # from above like everything in the overhead view
    "runmarker_green": "cylinder green 0 0 2.3 1.1 0.3 16\n",
    "runmarker_blue": "box blue -1 -1 2.3 1 1 2.6\n",
    "runmarker_black": "cylinder black 0 0 2.3 1.3 0.3 4\n",
    "runmarker_double": "cylinder black 0 -0.7 2.3 0.7 0.3 4\ncylinder black 0 0.7 2.3 0.7 0.3 4\n",
}


def markers():
    for name, sign in MARKERS.items():
        write(name, header(name, "") + "box white -0.5 -0.5 0 0.5 0.5 0.3\ncylinder wood 0 0 0.3 0.12 2.2 8\n"
              "box white -1.4 -1.4 2.2 1.4 1.4 2.3\n" + sign)


if __name__ == "__main__":
    for look in LOOKS:
        ski_jump(look)
        half_pipe(look)
        race_course(look)
    markers()
