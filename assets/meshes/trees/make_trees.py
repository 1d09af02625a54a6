#!/usr/bin/env python3
"""Writes the tree recipes of the default data set (one per tree kind) next to this script.

Run it after changing a shape; the recipes it writes are checked in. Forest trees (shrubA, pineA..pineI) grow from a
low shrub to the tallest pine, so that denser forests, which plant the later kinds, stand taller. Every tree has three
frames, its snow variants: bare (frame 0), snow on the top (frame 1) and snow on every tier (frame 2)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

BARK = "ff5a3d24"
SNOW = "ffeef3f8"


FRAMES = "frames 3"


def snow(frame, line):
    """A snow primitive that shows from the given snow variant on."""
    return [f"from {frame}", line, "from 0"]


def conifer(name, height, radius, tiers, needles, trunk=0.28, slim=1.0, note=""):
    """Stacked cones: tiers overlap, each narrower than the one below; the top two carry snow."""
    lines = [f"# {note or name}: a conifer of {tiers} tiers, {height:g} high",
             f"mesh {name}",
             f"material bark {BARK}",
             f"material needles {needles}",
             f"material snow {SNOW}",
             FRAMES]
    trunk_h = height * 0.22
    lines.append(f"cylinder bark 0 0 0 {trunk:.2f} {trunk_h + 0.3:.2f} 6")
    crown = height - trunk_h
    step = crown / (tiers + 0.6)
    for i in range(tiers):
        z = trunk_h + i * step
        r = radius * slim * (1.0 - i / (tiers + 0.8))
        h = step * 1.9
        lines.append(f"cone needles 0 0 {z:.2f} {r:.2f} {h:.2f} 10")
        # A thin snow cone riding on the tier's upper half: the top tiers first, all of them in deep snow.
        lines += snow(1 if i >= tiers - 2 else 2, f"cone snow 0 0 {z + h * 0.4:.2f} {r * 0.64:.2f} {h * 0.62:.2f} 10")
    lines.append(f"attach top 0 0 {height:.2f}")
    return lines


def broadleaf(name, height, radius, leaves, note=""):
    """A trunk with a rounded crown of three cones (a bare-ish aspen or a small tree)."""
    trunk_h = height * 0.45
    lines = [f"# {note or name}: a broadleaf tree, {height:g} high",
             f"mesh {name}",
             f"material bark ffcfc7b8",
             f"material leaves {leaves}",
             f"material snow {SNOW}",
             FRAMES,
             f"cylinder bark 0 0 0 0.22 {trunk_h + 0.5:.2f} 6"]
    crown = height - trunk_h
    lines.append(f"cone leaves 0 0 {trunk_h:.2f} {radius:.2f} {crown * 0.8:.2f} 9")
    lines.append(f"cone leaves 0 0 {trunk_h + crown * 0.35:.2f} {radius * 0.8:.2f} {crown * 0.65:.2f} 9")
    lines += snow(1, f"cone snow 0 0 {trunk_h + crown * 0.62:.2f} {radius * 0.42:.2f} {crown * 0.38:.2f} 9")
    lines += snow(2, f"cone snow 0 0 {trunk_h + crown * 0.3:.2f} {radius * 0.75:.2f} {crown * 0.42:.2f} 9")
    lines.append(f"attach top 0 0 {height:.2f}")
    return lines


def shrub(name, height, radius, colour, note=""):
    lines = [f"# {note or name}: a low shrub",
             f"mesh {name}",
             f"material leaves {colour}",
             f"material snow {SNOW}",
             FRAMES,
             f"cone leaves 0 0 0 {radius:.2f} {height:.2f} 8",
             f"cone leaves {radius * 0.5:.2f} {radius * 0.3:.2f} 0 {radius * 0.6:.2f} {height * 0.75:.2f} 7",
             f"cone leaves {-radius * 0.45:.2f} {-radius * 0.35:.2f} 0 {radius * 0.55:.2f} {height * 0.7:.2f} 7",
             *snow(1, f"cone snow 0 0 {height * 0.55:.2f} {radius * 0.45:.2f} {height * 0.45:.2f} 8"),
             *snow(2, f"cone snow 0 0 {height * 0.3:.2f} {radius * 0.72:.2f} {height * 0.55:.2f} 8"),
             f"attach top 0 0 {height:.2f}"]
    return lines


def hedge(name, length, height, colour, note=""):
    half = length / 2
    lines = [f"# {note or name}: a trimmed hedge",
             f"mesh {name}",
             f"material leaves {colour}",
             f"material snow {SNOW}",
             FRAMES,
             f"box leaves {-half:.2f} -0.8 0 {half:.2f} 0.8 {height:.2f}",
             *snow(1, f"box snow {-half + 0.1:.2f} -0.7 {height:.2f} {half - 0.1:.2f} 0.7 {height + 0.2:.2f}"),
             *snow(2, f"box snow {-half:.2f} -0.85 {height - 0.1:.2f} {half:.2f} 0.85 {height + 0.45:.2f}"),
             f"attach top 0 0 {height + 0.2:.2f}"]
    return lines


def potted(name, pot, plant, height, note=""):
    lines = [f"# {note or name}: a plant in a pot",
             f"mesh {name}",
             f"material pot {pot}",
             f"material soil ff4a3422",
             f"material leaves {plant}",
             f"material snow {SNOW}",
             FRAMES,
             "cylinder pot 0 0 0 0.9 1.0 10",
             "cylinder soil 0 0 0.95 0.8 0.1 10",
             f"cone leaves 0 0 1.0 0.85 {height:.2f} 8",
             *snow(1, f"cone snow 0 0 {1.0 + height * 0.6:.2f} 0.35 {height * 0.4:.2f} 8"),
             *snow(2, "cylinder snow 0 0 1.0 0.85 0.12 10"),
             f"attach top 0 0 {1.0 + height:.2f}"]
    return lines


TREES = {
    # Kinds 1-8: the planter trees of the fluff tool.
    "planters/aspen": broadleaf("aspen", 9.0, 2.2, "ffb8a640", "aspen"),
    "planters/alpine_fir": conifer("alpine_fir", 10.0, 2.3, 5, "ff23563a", slim=0.8, note="alpine fir"),
    "planters/blue_spruce": conifer("blue_spruce", 9.5, 2.8, 5, "ff3c6470", note="blue spruce"),
    "planters/cypress": conifer("cypress", 10.5, 1.5, 6, "ff2c5034", slim=0.8, note="cypress"),
    "planters/grand_fir": conifer("grand_fir", 12.0, 3.0, 6, "ff1e4a2e", note="grand fir"),
    "planters/lodgepole": conifer("lodgepole", 11.0, 1.8, 3, "ff34603a", trunk=0.22, note="lodgepole pine"),
    "planters/noble": conifer("noble", 11.0, 2.7, 5, "ff2a5840", note="noble fir"),
    "planters/spruce": conifer("spruce", 10.0, 2.6, 6, "ff22503a", note="spruce"),
    # Kinds 9-18: the forest, from a shrub to the tallest pine.
    "shrubA": shrub("shrubA", 2.6, 1.8, "ff2e5a34", "forest shrub"),
    "pineA": conifer("pineA", 4.5, 1.8, 3, "ff275a36"),
    "pineB": conifer("pineB", 5.5, 2.0, 3, "ff24553a"),
    "pineC": conifer("pineC", 6.5, 2.2, 4, "ff2a5c38"),
    "pineD": conifer("pineD", 7.5, 2.4, 4, "ff1f5034"),
    "pineE": conifer("pineE", 8.5, 2.6, 4, "ff265838"),
    "pineF": conifer("pineF", 9.5, 2.8, 5, "ff22523a"),
    "pineG": conifer("pineG", 10.5, 3.0, 5, "ff1e4c32"),
    "pineH": conifer("pineH", 11.5, 3.1, 5, "ff245636"),
    "pineI": conifer("pineI", 12.5, 3.3, 6, "ff1d4a30"),
    # Kinds 19-30: garden pieces of the fluff tool.
    "planters/hedge_A": hedge("hedge_A", 8.0, 1.6, "ff2f6030", "hedge A"),
    "planters/hedge_B": hedge("hedge_B", 6.0, 2.2, "ff2a5a2e", "hedge B"),
    "planters/hedge_C": hedge("hedge_C", 9.0, 1.2, "ff356634", "hedge C"),
    "planters/hedge_E": hedge("hedge_E", 4.0, 1.8, "ff2c5c30", "hedge E"),
    "planters/pottedA": potted("pottedA", "ffa0502c", "ff2e6434", 2.2, "potted fir"),
    "planters/pottedB": potted("pottedB", "ff7a7470", "ff2a5a30", 1.6, "potted shrub"),
    "planters/pottedC": potted("pottedC", "ff8c3c2a", "ff3a6a3a", 2.8, "potted cypress"),
    "planters/pottedD": potted("pottedD", "ff5c5650", "ff326036", 1.2, "potted box"),
    "planters/shrub_a": shrub("shrub_a", 1.8, 1.4, "ff3a6636", "shrub a"),
    "planters/shrub_b": shrub("shrub_b", 2.4, 1.7, "ff2e5a30", "shrub b"),
    "planters/shrub_c": shrub("shrub_c", 1.4, 1.1, "ff46703a", "shrub c"),
    "planters/sm_treea": conifer("sm_treea", 3.5, 1.3, 3, "ff2c5c36", note="small tree"),
}


def main():
    for path, lines in TREES.items():
        out = os.path.join(HERE, path.replace("/", "_") + ".recipe")
        with open(out, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
