#!/usr/bin/env python3
"""Writes creature.recipe: the walker of the combat set. A torso and head in every vertex frame, legs and arms
posed per frame, the animation sequences its state machine plays (a sequence's id is its animation state), three
collision spheres on the vertical axis, the centre offset at the feet and the eye in the head."""
import os

# name, left leg dx, right leg dx, left lift, right lift, left arm (dx, dz), right arm (dx, dz), crouch, lean (y)
POSES = [
    ("stand", 0.0, 0.0, 0.0, 0.0, (0.0, 0.0), (0.0, 0.0), 0.0, 0.0),
    ("walk1", 0.2, -0.2, 0.0, 0.1, (-0.15, 0.0), (0.15, 0.0), 0.0, 0.0),
    ("walk2", 0.0, 0.0, 0.0, 0.0, (0.0, 0.0), (0.0, 0.0), 0.0, 0.0),
    ("walk3", -0.2, 0.2, 0.1, 0.0, (0.15, 0.0), (-0.15, 0.0), 0.0, 0.0),
    ("walk4", 0.0, 0.0, 0.0, 0.0, (0.0, 0.0), (0.0, 0.0), 0.0, 0.0),
    ("crawl1", 0.25, -0.1, 0.0, 0.0, (0.3, -0.3), (0.1, -0.3), 0.5, 0.0),
    ("crawl2", -0.1, 0.25, 0.0, 0.0, (0.1, -0.3), (0.3, -0.3), 0.5, 0.0),
    ("dodgel", 0.0, 0.0, 0.0, 0.2, (0.0, 0.2), (0.0, 0.0), 0.2, 0.25),
    ("dodger", 0.0, 0.0, 0.2, 0.0, (0.0, 0.0), (0.0, 0.2), 0.2, -0.25),
    ("rise", 0.1, 0.1, 0.25, 0.25, (0.0, 0.3), (0.0, 0.3), 0.0, 0.0),
    ("fall", 0.0, 0.0, 0.1, 0.1, (0.0, 0.5), (0.0, 0.5), 0.0, 0.0),
    ("land", 0.1, -0.1, 0.0, 0.0, (0.2, -0.1), (0.2, -0.1), 0.35, 0.0),
    ("actiona", 0.0, 0.0, 0.0, 0.0, (0.0, 0.0), (0.45, 0.35), 0.0, 0.0),
    ("actionb", 0.1, -0.1, 0.0, 0.0, (0.45, 0.35), (0.45, 0.35), 0.1, 0.0),
    ("turnl", 0.05, -0.05, 0.0, 0.05, (0.0, 0.0), (0.0, 0.0), 0.0, 0.05),
    ("turnr", -0.05, 0.05, 0.05, 0.0, (0.0, 0.0), (0.0, 0.0), 0.0, -0.05),
]

# name, id (animation state), mode (0 once, 1 loop, 2 ping-pong, 3 loop backwards), first frame, frames, fps
SEQUENCES = [
    ("idle", 1, 1, 0, 1, 1),
    ("walk", 2, 1, 1, 4, 6), ("backwards", 3, 3, 1, 4, 5), ("sidestep_left", 4, 2, 1, 4, 5),
    ("sidestep_right", 5, 2, 1, 4, 5), ("run", 6, 1, 1, 4, 10), ("run_backwards", 7, 3, 1, 4, 7),
    ("sneak", 8, 1, 1, 4, 3), ("sneak_backwards", 9, 3, 1, 4, 3), ("sneak_left", 10, 2, 1, 4, 3),
    ("sneak_right", 11, 2, 1, 4, 3),
    ("crawl_enter", 13, 0, 5, 1, 4), ("crawl", 14, 2, 5, 2, 3), ("dodge_left", 15, 0, 7, 1, 2),
    ("dodge_right", 16, 0, 8, 1, 2), ("crawl_leave", 17, 0, 5, 1, 4),
    ("rise", 18, 0, 9, 1, 3), ("fall", 19, 1, 10, 1, 1), ("land", 20, 0, 11, 1, 4),
    ("action_a", 32, 0, 12, 1, 2), ("action_b", 33, 0, 13, 1, 2),
    ("turn_left", 41, 1, 14, 1, 2), ("turn_right", 42, 1, 15, 1, 2),
]


def box(material, x0, y0, z0, x1, y1, z1):
    return "box %s %.2f %.2f %.2f %.2f %.2f %.2f" % (material, x0, y0, z0, x1, y1, z1)


def main():
    out = [
        "# A walker of the combat set (written by make_creature.py: edit that and run it again).",
        "mesh creature/creature",
        "material suit ff3a5a8a",
        "material skin ffd8b090",
        "material boot ff202020",
        "frames %d" % len(POSES),
    ]
    for frame, (name, left, right, lift_l, lift_r, arm_l, arm_r, crouch, lean) in enumerate(POSES):
        out.append("# frame %d: %s" % (frame, name))
        out.append("inframe %d" % frame)
        hip = 0.9 - crouch
        out.append(box("boot", -0.08 + left, 0.05 + lean, lift_l, 0.08 + left, 0.2 + lean, hip))
        out.append(box("boot", -0.08 + right, -0.2 + lean, lift_r, 0.08 + right, -0.05 + lean, hip))
        out.append(box("suit", -0.15, -0.25 + lean, hip, 0.15, 0.25 + lean, hip + 0.6))
        out.append(box("skin", -0.11, -0.11 + lean, hip + 0.6, 0.11, 0.11 + lean, hip + 0.9))
        for (dx, dz), (y0, y1) in ((arm_l, (0.25, 0.35)), (arm_r, (-0.35, -0.25))):
            out.append(box("suit", -0.05 + dx, y0 + lean, hip + 0.05 + dz, 0.05 + dx, y1 + lean, hip + 0.55 + dz))
    out += [
        "inframe -",
        "physics mass 80 material DIRT restspeed 0.2",
        "mass 1 0.3 0 0 0.9",
        "sphere 0.3 0 0 0.3",
        "sphere 0.3 0 0 0.85",
        "sphere 0.3 0 0 1.4",
        "marker 55 0 0 0",
        "marker 102 0.1 0 1.65",
        "marker 103 -2.5 0 2.5",
    ]
    out += ["sequence %s %d %d %d %d %d" % s for s in SEQUENCES]
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "creature.recipe"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
