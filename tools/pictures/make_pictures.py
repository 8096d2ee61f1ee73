#!/usr/bin/env python3
"""Draws the main window's pictures as SVG files, and the Qt resource file that names them.

Run from anywhere; writes into resources/pictures/ of this repository (or the folder given as the
first argument). With --check it writes nothing and fails when a file there differs from what the
script draws (a picture edited by hand, or the script changed without running it). Only the Python standard library is used, and the output is the same byte for byte
on every run, so the committed files can be checked against this script: to change a picture, change
its drawing here, run the script again and look at the result with check_pictures.sh.

The drawings keep to what Qt's SVG renderer draws (the SVG Tiny profile): paths, circles, ellipses,
linear and radial gradients, opacity and plain text. No filters, masks or clip paths, so a glow, a
blur or an inset shadow is built from layered shapes and gradients instead.
"""

import math
import sys
from pathlib import Path

FONTS = "DejaVu Sans, Liberation Sans, Arial, sans-serif"


def num(v):
    """A coordinate as short, stable text: at most two decimals, no trailing zeros."""
    text = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def svg(width, height, title, body, defs=""):
    head = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">\n'
        f"  <title>{title}</title>\n"
    )
    if defs:
        head += "  <defs>\n" + defs + "  </defs>\n"
    return head + body + "</svg>\n"


def stops(pairs):
    """Gradient stops from (offset, colour[, opacity]) tuples."""
    out = ""
    for p in pairs:
        off, colour = p[0], p[1]
        opacity = f' stop-opacity="{num(p[2])}"' if len(p) > 2 else ""
        out += f'      <stop offset="{num(off)}" stop-color="{colour}"{opacity}/>\n'
    return out


def linear(ident, pairs, x1=0, y1=0, x2=0, y2=1):
    return (
        f'    <linearGradient id="{ident}" x1="{num(x1)}" y1="{num(y1)}" x2="{num(x2)}" y2="{num(y2)}">\n'
        + stops(pairs)
        + "    </linearGradient>\n"
    )


def radial(ident, pairs, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    focus = ""
    if fx is not None:
        focus = f' fx="{num(fx)}" fy="{num(fy)}"'
    return (
        f'    <radialGradient id="{ident}" cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}"{focus}>\n'
        + stops(pairs)
        + "    </radialGradient>\n"
    )


def circle(cx, cy, r, fill, extra=""):
    return f'  <circle cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}" fill="{fill}"{extra}/>\n'


def ellipse(cx, cy, rx, ry, fill, extra=""):
    return (
        f'  <ellipse cx="{num(cx)}" cy="{num(cy)}" rx="{num(rx)}" ry="{num(ry)}" '
        f'fill="{fill}"{extra}/>\n'
    )


def polar(cx, cy, r, deg):
    """The point at r from the centre, deg clockwise from north (up)."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def wedge(cx, cy, r, a0, a1):
    """A pie slice from a0 to a1 degrees (clockwise from north)."""
    x0, y0 = polar(cx, cy, r, a0)
    x1, y1 = polar(cx, cy, r, a1)
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return (
        f"M{num(cx)} {num(cy)} L{num(x0)} {num(y0)} "
        f"A{num(r)} {num(r)} 0 {large} 1 {num(x1)} {num(y1)} Z"
    )


def ring_path(cx, cy, r_out, r_in):
    """An annulus as one even-odd path (two full circles drawn as arc pairs)."""
    def full(r):
        return (
            f"M{num(cx - r)} {num(cy)} A{num(r)} {num(r)} 0 1 1 {num(cx + r)} {num(cy)} "
            f"A{num(r)} {num(r)} 0 1 1 {num(cx - r)} {num(cy)} Z "
        )
    return (full(r_out) + full(r_in)).strip()


# ---------------------------------------------------------------------------------------------
# The round bezel shared by the status pictures (88 x 88), so that the radar, the LEDs and the
# grey pictures sit in the same frame and a change of picture never jumps.

C = 44.0  # centre of a status picture


def bezel_defs():
    return linear("bezel", [(0, "#f4f4f4"), (0.45, "#a9adb1"), (1, "#4a4e52")]) + linear(
        "bezelInner", [(0, "#2b2d30"), (1, "#8c9094")]
    )


def bezel():
    return (
        circle(C, C + 0.8, 43.2, "#000000", ' fill-opacity="0.25"')
        + circle(C, C, 43, "url(#bezel)")
        + circle(C, C, 40, "url(#bezelInner)")
    )


def glass(r_lens, strength, lower=0.22):
    """The reflection of a glass cover: a bright cap at the top, a faint one at the bottom."""
    out = ellipse(
        C, C - r_lens * 0.47, r_lens * 0.68, r_lens * 0.42, "url(#gloss)", f' opacity="{num(strength)}"'
    )
    if lower > 0:
        out += ellipse(C, C + r_lens * 0.72, r_lens * 0.46, r_lens * 0.14, "#ffffff",
                       f' fill-opacity="{num(strength * lower)}"')
    return out


def gloss_defs():
    return linear("gloss", [(0, "#ffffff", 0.95), (1, "#ffffff", 0.06)])


# ---------------------------------------------------------------------------------------------
# LEDs

LED_COLOURS = {
    # centre highlight, body, edge, rim
    "ledVerde": ("#e6ffd2", "#39f02e", "#0a9e12", "#04500a"),
    "ledRosso": ("#ffe0d6", "#ff2a1a", "#c40808", "#5e0000"),
    "ledGrigio": ("#d2d4d6", "#9a9ea2", "#6a6e72", "#3c3f42"),
    "ledBlu": ("#e2f0ff", "#2f8cff", "#0a45c8", "#031f66"),
}


def led88(name, title):
    hi, body, edge, rim = LED_COLOURS[name]
    lit = name != "ledGrigio"
    defs = bezel_defs() + gloss_defs()
    defs += radial("lens", [(0, hi), (0.28, body), (0.82, edge), (1, rim)], cx=0.5, cy=0.5, r=0.5, fx=0.42, fy=0.36)
    body_svg = bezel()
    body_svg += circle(C, C, 37.5, rim)
    body_svg += circle(C, C, 36, "url(#lens)")
    if lit:
        # a bright core: the light itself, whitening the middle as a real lit LED does
        defs += radial("core", [(0, "#ffffff", 0.75), (0.5, hi, 0.35), (1, hi, 0)])
        body_svg += circle(C, C + 2, 20, "url(#core)")
    body_svg += glass(36, 0.9 if lit else 0.6, 0.12 if lit else 0.08)
    return svg(88, 88, title, body_svg, defs)


def led_blue():
    hi, body, edge, rim = LED_COLOURS["ledBlu"]
    c = 10.5
    defs = linear("bezel", [(0, "#f4f4f4"), (0.5, "#9ea2a6"), (1, "#3c4044")])
    defs += radial("lens", [(0, hi), (0.3, body), (0.8, edge), (1, rim)], fx=0.4, fy=0.35)
    defs += gloss_defs()
    body_svg = circle(c, c, 10.3, "url(#bezel)")
    body_svg += circle(c, c, 8.6, rim)
    body_svg += circle(c, c, 8, "url(#lens)")
    body_svg += ellipse(c, c - 3.6, 5.2, 3.2, "url(#gloss)")
    return svg(21, 21, "automatic search on (blue light)", body_svg, defs)


# ---------------------------------------------------------------------------------------------
# Radar: a green scope with range rings, the beam turning clockwise 40 degrees a frame, a fading
# trail behind it, and a few echoes that flare when the beam crosses them and then fade.

SCOPE_R = 37.5
ECHOES = ((32, 27), (118, 17), (205, 31), (262, 12), (318, 22))  # bearing, range


def scope(grey):
    if grey:
        face = [(0, "#7c7f80"), (0.7, "#55585a"), (1, "#3a3c3e")]
        line = "#c4c6c8"
    else:
        face = [(0, "#0f7a2a"), (0.65, "#075a1c"), (1, "#022a0c")]
        line = "#5cff84"
    defs = bezel_defs() + gloss_defs() + radial("face", face)
    out = bezel()
    out += circle(C, C, SCOPE_R + 1.2, "#000000")
    out += circle(C, C, SCOPE_R, "url(#face)")
    grid = f' fill="none" stroke="{line}"'
    for r, op, w in ((12.5, 0.45, 0.8), (25, 0.45, 0.8), (SCOPE_R - 0.6, 0.7, 1.2)):
        out += f'  <circle cx="{num(C)}" cy="{num(C)}" r="{num(r)}"{grid} stroke-width="{num(w)}" stroke-opacity="{num(op)}"/>\n'
    out += (
        f'  <path d="M{num(C - SCOPE_R)} {num(C)} H{num(C + SCOPE_R)} M{num(C)} {num(C - SCOPE_R)} '
        f'V{num(C + SCOPE_R)}"{grid} stroke-width="0.7" stroke-opacity="0.35"/>\n'
    )
    ticks = ""
    for deg in range(0, 360, 30):
        x0, y0 = polar(C, C, SCOPE_R - 4, deg)
        x1, y1 = polar(C, C, SCOPE_R - 0.6, deg)
        ticks += f"M{num(x0)} {num(y0)} L{num(x1)} {num(y1)} "
    out += f'  <path d="{ticks.strip()}"{grid} stroke-width="1" stroke-opacity="0.55"/>\n'
    return defs, out


def radar_frame(k):
    beam = (k - 1) * 40.0  # frame 1 points north; each frame turns 40 degrees clockwise
    defs, out = scope(grey=False)
    # trail: fans that all end at the beam and reach back ever further, laid over each other, so
    # the glow fades smoothly over 100 degrees without a seam between neighbouring slices
    layers, span = 24, 100.0
    for i in range(layers):
        reach = span * (i + 1) / layers
        out += f'  <path d="{wedge(C, C, SCOPE_R - 0.6, beam - reach, beam)}" fill="#4dff7a" fill-opacity="0.055"/>\n'
    # echoes: bright just after the beam has passed, fading over most of a turn
    for bearing, rng in ECHOES:
        age = (beam - bearing) % 360
        if age > 300:
            continue
        glow = (1 - age / 300) ** 1.3
        x, y = polar(C, C, rng, bearing)
        out += circle(x, y, 4.2, "#8cffa8", f' fill-opacity="{num(0.35 * glow)}"')
        out += circle(x, y, 2.2, "#e0ffe6", f' fill-opacity="{num(0.15 + 0.85 * glow)}"')
    # the beam: a soft wide line under a sharp bright one
    x, y = polar(C, C, SCOPE_R - 0.6, beam)
    line = f'M{num(C)} {num(C)} L{num(x)} {num(y)}'
    out += f'  <path d="{line}" stroke="#9dffb4" stroke-width="4" stroke-opacity="0.35" stroke-linecap="round"/>\n'
    out += f'  <path d="{line}" stroke="#f0fff2" stroke-width="1.6" stroke-linecap="round"/>\n'
    out += circle(C, C, 2.4, "#f0fff2")
    out += glass(SCOPE_R, 0.3, 0)
    return svg(88, 88, f"radar sweep, frame {k} of 9", out, defs)


def radar_grey():
    defs, out = scope(grey=True)
    out += circle(C, C, 2.2, "#c4c6c8")
    out += glass(SCOPE_R, 0.3, 0)
    return svg(88, 88, "radar without signal", out, defs)


# ---------------------------------------------------------------------------------------------
# Start picture: a section-control gantry over a motorway, with the program's name.


def splash():
    defs = linear("sky", [(0, "#2f7fd6"), (1, "#bfe0ff")])
    defs += linear("field", [(0, "#8cc456"), (1, "#3f7d25")])
    defs += linear("road", [(0, "#6a6d70"), (1, "#303234")])
    defs += linear("band", [(0, "#00004a"), (1, "#000030")])
    defs += linear("steel", [(0, "#f2f4f6"), (1, "#9aa2aa")])
    horizon, bottom = 38.0, 66.0
    out = '  <rect x="0" y="0" width="88" height="88" rx="8" fill="url(#sky)"/>\n'
    # distant hills
    out += f'  <path d="M0 {num(horizon)} Q14 28 30 {num(horizon - 3)} Q46 26 62 {num(horizon - 2)} Q76 30 88 {num(horizon - 4)} V{num(horizon + 1)} H0 Z" fill="#6f9fb8"/>\n'
    out += f'  <rect x="0" y="{num(horizon)}" width="88" height="{num(bottom - horizon)}" fill="url(#field)"/>\n'
    # the road in perspective, vanishing at the centre of the horizon
    vx, half_top, half_bottom = 44.0, 2.0, 40.0

    def half(y):
        return half_top + (half_bottom - half_top) * (y - horizon) / (bottom - horizon)

    out += (
        f'  <path d="M{num(vx - half_top)} {num(horizon)} H{num(vx + half_top)} L{num(vx + half_bottom)} {num(bottom)} '
        f'H{num(vx - half_bottom)} Z" fill="url(#road)"/>\n'
    )
    edge = 0.86
    out += (
        f'  <path d="M{num(vx - half_top * edge)} {num(horizon)} L{num(vx - half_bottom * edge)} {num(bottom)} '
        f'M{num(vx + half_top * edge)} {num(horizon)} L{num(vx + half_bottom * edge)} {num(bottom)}" '
        'stroke="#ffffff" stroke-width="1.2"/>\n'
    )
    # lane dashes, longer and wider as they come nearer
    dashes = ""
    y = horizon + 1.5
    while y < bottom:
        length = 0.9 + 0.22 * (y - horizon)
        y2 = min(bottom, y + length)
        w0, w1 = 0.25 + 0.04 * (y - horizon), 0.25 + 0.04 * (y2 - horizon)
        dashes += f"M{num(vx - w0)} {num(y)} L{num(vx + w0)} {num(y)} L{num(vx + w1)} {num(y2)} L{num(vx - w1)} {num(y2)} Z "
        y = y2 + length * 0.9
    out += f'  <path d="{dashes.strip()}" fill="#ffffff"/>\n'
    # the gantry: two posts beside the road, a lattice beam, two cameras looking down the lanes
    foot = 58.0
    left, right = vx - half(foot) - 3.5, vx + half(foot) + 3.5
    top, beam_h = 17.0, 8.0
    out += f'  <rect x="{num(left - 1.6)}" y="{num(top)}" width="3.2" height="{num(foot - top)}" fill="url(#steel)" stroke="#4b5158" stroke-width="0.6"/>\n'
    out += f'  <rect x="{num(right - 1.6)}" y="{num(top)}" width="3.2" height="{num(foot - top)}" fill="url(#steel)" stroke="#4b5158" stroke-width="0.6"/>\n'
    x0, x1 = left - 3, right + 3
    out += f'  <rect x="{num(x0)}" y="{num(top)}" width="{num(x1 - x0)}" height="{num(beam_h)}" fill="#ffffff" fill-opacity="0.25" stroke="#4b5158" stroke-width="1.1"/>\n'
    lattice = ""
    n = 10
    for i in range(n):
        xa = x0 + (x1 - x0) * i / n
        xb = x0 + (x1 - x0) * (i + 1) / n
        ya, yb = (top, top + beam_h) if i % 2 == 0 else (top + beam_h, top)
        lattice += f"M{num(xa)} {num(ya)} L{num(xb)} {num(yb)} "
    out += f'  <path d="{lattice.strip()}" stroke="#4b5158" stroke-width="0.8"/>\n'
    for cx in (vx - 12, vx + 12):
        out += f'  <rect x="{num(cx - 3.5)}" y="{num(top + beam_h)}" width="7" height="4.6" rx="1" fill="#2a2e33"/>\n'
        out += circle(cx, top + beam_h + 2.5, 1.3, "#7fd0ff")
    # a blue panel on the beam, as the motorway signs announcing the control are
    out += f'  <rect x="{num(vx - 7)}" y="{num(top - 7)}" width="14" height="7" rx="1" fill="#1e56c8" stroke="#ffffff" stroke-width="0.8"/>\n'
    out += f'  <path d="M{num(vx - 4.5)} {num(top - 3.5)} H{num(vx + 4.5)}" stroke="#ffffff" stroke-width="1.2" stroke-dasharray="2 1"/>\n'
    # the name on a dark band, in the colour of the window's titles
    out += f'  <path d="M0 {num(bottom)} H88 V80 A8 8 0 0 1 80 88 H8 A8 8 0 0 1 0 80 Z" fill="url(#band)"/>\n'
    out += (
        f'  <text x="44" y="82.5" text-anchor="middle" font-family="{FONTS}" font-size="15" '
        'font-weight="bold" fill="#ffffff">Sectavel</text>\n'
    )
    out += '  <rect x="0.5" y="0.5" width="87" height="87" rx="7.5" fill="none" stroke="#00002a" stroke-width="1"/>\n'
    return svg(88, 88, "Sectavel", out, defs)


# ---------------------------------------------------------------------------------------------
# Speed-limit sign: a red ring on white; the limit box sits in the white middle.


def cartello():
    cx, cy = 20.5, 20.0
    out = circle(cx, cy, 19.8, "#ffffff", ' stroke="#8a8a8a" stroke-width="0.5"')
    out += f'  <path d="{ring_path(cx, cy, 18.9, 15.2)}" fill="#d8141c" fill-rule="evenodd"/>\n'
    return svg(41, 40, "speed-limit sign", out)


# ---------------------------------------------------------------------------------------------
# Round picture buttons. The plain picture stands out of the window with a shadow under it; the
# pressed one (_d) is darker, lit from below, with an inset shadow at the top, and shifted down
# and to the right, as a button pushed into the panel.

BUTTONS = {
    # light, dark, rim, pressed light, pressed dark
    "start": ("#7df06a", "#13921e", "#07480c", "#2fa834", "#0a5e10"),
    "stop": ("#ff7a66", "#cc1010", "#5c0000", "#d43224", "#7e0404"),
    "close": ("#8a9bae", "#34434f", "#151d24", "#55667a", "#1f2a33"),
    "savepos": ("#6bb6ff", "#0d56c0", "#032a66", "#2d7fd8", "#063a88"),
}


def button(name, size, pressed, symbol, title):
    light, dark, rim, p_light, p_dark = BUTTONS[name]
    c = size / 2
    r_rim = size / 2 - 2.2
    r_body = r_rim - max(1.4, size * 0.03)
    shift = 1.5 if pressed else 0.0
    cx, cy = c - 0.8 + shift, c - 0.8 + shift
    defs = ""
    out = ""
    if pressed:
        defs += linear("body", [(0, p_dark), (1, p_light)])
        defs += linear("inset", [(0, "#000000", 0.6), (0.45, "#000000", 0.1), (0.6, "#000000", 0)])
        # a thin dark ring where the button meets the panel it is pushed into
        out += circle(cx, cy, r_rim + 0.9, "#000000", ' fill-opacity="0.3"')
        out += circle(cx, cy, r_rim, rim)
        out += circle(cx, cy, r_body, "url(#body)")
        # inset shadow: darker toward the top edge, as the rim casts it on the sunken face
        inset_w = r_body * 0.22
        out += f'  <path d="{ring_path(cx, cy, r_body, r_body - inset_w)}" fill="url(#inset)" fill-rule="evenodd"/>\n'
        out += circle(cx, cy, r_body, "#000000", ' fill-opacity="0.12"')
        defs += linear("gloss", [(0, "#ffffff", 0.35), (1, "#ffffff", 0)])
        out += ellipse(cx, cy - r_body * 0.45, r_body * 0.6, r_body * 0.32, "url(#gloss)")
        out += symbol(cx, cy, r_body, "#e4e4e4", 0.5)
    else:
        defs += linear("body", [(0, light), (0.55, dark), (1, dark)])
        defs += linear("gloss", [(0, "#ffffff", 0.85), (1, "#ffffff", 0.05)])
        # drop shadow: two soft layers below and to the right
        out += circle(cx + 1.1, cy + 1.6, r_rim + 0.9, "#000000", ' fill-opacity="0.16"')
        out += circle(cx + 0.8, cy + 1.1, r_rim + 0.2, "#000000", ' fill-opacity="0.22"')
        out += circle(cx, cy, r_rim, rim)
        out += circle(cx, cy, r_body, "url(#body)")
        out += ellipse(cx, cy - r_body * 0.48, r_body * 0.7, r_body * 0.42, "url(#gloss)")
        out += symbol(cx, cy, r_body, "#ffffff", 1.0)
    suffix = " (pressed)" if pressed else ""
    return svg(size, size, title + suffix, out, defs)


def shadowed(path_d, colour, strength, extra=""):
    """A white symbol with a dark copy under it, so it stands out of the coloured face."""
    return (
        f'  <path d="{path_d}" fill="#000000" fill-opacity="{num(0.35 * strength)}" transform="translate(0.7 0.9)"{extra}/>\n'
        f'  <path d="{path_d}" fill="{colour}"{extra}/>\n'
    )


def sym_play(cx, cy, r, colour, strength):
    h = r * 0.62
    w = h * 1.1
    x0 = cx - w * 0.4
    d = f"M{num(x0)} {num(cy - h)} L{num(x0 + w)} {num(cy)} L{num(x0)} {num(cy + h)} Z"
    rounded = f' stroke="{colour}" stroke-width="{num(r * 0.1)}" stroke-linejoin="round"'
    return (
        f'  <path d="{d}" fill="#000000" fill-opacity="{num(0.35 * strength)}" transform="translate(0.7 0.9)"/>\n'
        f'  <path d="{d}" fill="{colour}"{rounded}/>\n'
    )


def sym_square(cx, cy, r, colour, strength):
    s = r * 0.78
    d = (
        f"M{num(cx - s / 2 + 1.5)} {num(cy - s / 2)} H{num(cx + s / 2 - 1.5)} Q{num(cx + s / 2)} {num(cy - s / 2)} "
        f"{num(cx + s / 2)} {num(cy - s / 2 + 1.5)} V{num(cy + s / 2 - 1.5)} Q{num(cx + s / 2)} {num(cy + s / 2)} "
        f"{num(cx + s / 2 - 1.5)} {num(cy + s / 2)} H{num(cx - s / 2 + 1.5)} Q{num(cx - s / 2)} {num(cy + s / 2)} "
        f"{num(cx - s / 2)} {num(cy + s / 2 - 1.5)} V{num(cy - s / 2 + 1.5)} Q{num(cx - s / 2)} {num(cy - s / 2)} "
        f"{num(cx - s / 2 + 1.5)} {num(cy - s / 2)} Z"
    )
    return shadowed(d, colour, strength)


def sym_exit(cx, cy, r, colour, strength):
    """An open door frame with an arrow leaving it to the right."""
    u = r / 17.0  # the drawing is made for a face of radius 17
    sw = num(2.6 * u)
    fx0, fx1 = cx - 9 * u, cx + 1 * u
    fy0, fy1 = cy - 9.5 * u, cy + 9.5 * u
    frame = f"M{num(fx1)} {num(cy - 4.5 * u)} V{num(fy0)} H{num(fx0)} V{num(fy1)} H{num(fx1)} V{num(cy + 4.5 * u)}"
    arrow = f"M{num(cx - 4 * u)} {num(cy)} H{num(cx + 10 * u)}"
    head = f"M{num(cx + 5.5 * u)} {num(cy - 4.8 * u)} L{num(cx + 10.5 * u)} {num(cy)} L{num(cx + 5.5 * u)} {num(cy + 4.8 * u)}"
    out = ""
    for d in (frame, arrow, head):
        common = f'fill="none" stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round"'
        out += f'  <path d="{d}" {common} stroke="#000000" stroke-opacity="{num(0.35 * strength)}" transform="translate(0.7 0.9)"/>\n'
    for d in (frame, arrow, head):
        common = f'fill="none" stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round"'
        out += f'  <path d="{d}" {common} stroke="{colour}"/>\n'
    return out


def sym_camera(cx, cy, r, colour, strength):
    """A camera: the body with the viewfinder's hump on top and a round lens cut out of it."""
    u = r / 17.0
    bw, bh = 22 * u, 14 * u  # body
    bx, by = cx - bw / 2, cy - bh / 2 + 1.5 * u
    c = 2.4 * u  # corner radius
    hw, hh = 8 * u, 3.4 * u  # hump over the body
    hx = cx - hw / 2
    lr = 4.6 * u  # lens
    ly = by + bh / 2
    d = (
        f"M{num(bx + c)} {num(by)} H{num(hx)} L{num(hx + 1.4 * u)} {num(by - hh)} H{num(hx + hw - 1.4 * u)} "
        f"L{num(hx + hw)} {num(by)} H{num(bx + bw - c)} Q{num(bx + bw)} {num(by)} {num(bx + bw)} {num(by + c)} "
        f"V{num(by + bh - c)} Q{num(bx + bw)} {num(by + bh)} {num(bx + bw - c)} {num(by + bh)} H{num(bx + c)} "
        f"Q{num(bx)} {num(by + bh)} {num(bx)} {num(by + bh - c)} V{num(by + c)} Q{num(bx)} {num(by)} {num(bx + c)} {num(by)} Z "
        f"M{num(cx - lr)} {num(ly)} A{num(lr)} {num(lr)} 0 1 0 {num(cx + lr)} {num(ly)} "
        f"A{num(lr)} {num(lr)} 0 1 0 {num(cx - lr)} {num(ly)} Z"
    )
    return shadowed(d, colour, strength, ' fill-rule="evenodd"')


# ---------------------------------------------------------------------------------------------

# (picture name, file name, text)
def pictures():
    out = [
        ("splash", "splash.svg", splash()),
        ("ledGrigio", "ledGrigio.svg", led88("ledGrigio", "light off (no reading)")),
        ("ledVerde", "ledVerde.svg", led88("ledVerde", "green light: average within the limit")),
        ("ledRosso", "ledRosso.svg", led88("ledRosso", "red light: average above the limit")),
        ("radar_88_88_grey", "radar_88_88_grey.svg", radar_grey()),
    ]
    for k in range(1, 10):
        out.append((f"radar_88_88 {k}", f"radar_88_88_{k}.svg", radar_frame(k)))
    out += [
        ("ledBlu", "ledBlu.svg", led_blue()),
        ("cartello", "cartello.svg", cartello()),
        ("start", "start.svg", button("start", 50, False, sym_play, "START")),
        ("start_d", "start_d.svg", button("start", 50, True, sym_play, "START")),
        ("stop", "stop.svg", button("stop", 50, False, sym_square, "STOP")),
        ("stop_d", "stop_d.svg", button("stop", 50, True, sym_square, "STOP")),
        ("close", "close.svg", button("close", 42, False, sym_exit, "exit")),
        ("close_d", "close_d.svg", button("close", 42, True, sym_exit, "exit")),
        ("savepos", "savepos.svg", button("savepos", 42, False, sym_camera, "save position")),
        ("savepos_d", "savepos_d.svg", button("savepos", 42, True, sym_camera, "save position")),
    ]
    return out


def qrc(items):
    rows = "".join(f'    <file alias="{name}">{file}</file>\n' for name, file, _ in items)
    return (
        "<!DOCTYPE RCC>\n"
        "<!-- The main window's pictures, loaded by name as :/pictures/<name>. Made by\n"
        "     tools/pictures/make_pictures.py: change the drawing there and run it again. -->\n"
        '<RCC version="1.0">\n'
        '  <qresource prefix="/pictures">\n' + rows + "  </qresource>\n</RCC>\n"
    )


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    here = Path(__file__).resolve().parent
    target = Path(args[0]) if args else here.parent.parent / "resources" / "pictures"
    items = pictures()
    files = [(file, text) for _, file, text in items] + [("pictures.qrc", qrc(items))]
    if check:
        stale = [f for f, text in files if not (target / f).is_file() or (target / f).read_text(encoding="utf-8") != text]
        for f in stale:
            print(f"{target / f} differs from what tools/pictures/make_pictures.py draws", file=sys.stderr)
        return 1 if stale else 0
    target.mkdir(parents=True, exist_ok=True)
    for f, text in files:
        (target / f).write_text(text, encoding="utf-8")
    print(f"{len(items)} pictures and pictures.qrc written to {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
