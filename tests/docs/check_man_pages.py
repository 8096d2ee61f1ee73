#!/usr/bin/env python3
"""Each program's man page and its own --help agree: every option the help lists (of the program
and of each of its subcommands) is described in the page, every option the page describes is in
the help, and every subcommand the help lists is named in the page.

Usage: check_man_pages.py MAN_DIR PROGRAM...   (each PROGRAM a path; its page is MAN_DIR/<name>.1)
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*)")


def run_help(program, *words):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", COLUMNS="200")
    done = subprocess.run([program, *words, "--help"], capture_output=True, text=True, env=env, timeout=60)
    if done.returncode != 0:
        sys.exit(f"{program} {' '.join(words)} --help ended with {done.returncode}: {done.stderr}")
    return done.stdout


def help_options(text):
    """Options in the name column of a help text (lines that begin with a dash after the indent)."""
    found = set()
    for line in text.splitlines():
        stripped = line.strip()
        if not stripped.startswith("-"):
            continue
        names = re.split(r"\s{2,}", stripped)[0]
        for token in re.split(r"[,\s]+", names):
            match = OPTION.fullmatch(token.split("=")[0]) or OPTION.match(token)
            if match:
                found.add(match.group(1))
    return found


def help_subcommands(text):
    """Names listed under a "Subcommands:" heading (CLI11)."""
    names, inside = [], False
    for line in text.splitlines():
        if re.match(r"^\S.*:\s*$", line):
            inside = line.strip().lower().startswith("subcommands")
            continue
        if inside:
            match = re.match(r"^\s+([a-z][\w-]*)\b", line)
            if match:
                names.append(match.group(1))
    return names


def plain_roff(text):
    text = re.sub(r"\\f[BIRP]|\\f\[[A-Z]*\]", "", text)
    return text.replace("\\-", "-").replace("\\(em", "-")


def page_options(page):
    """Options the page describes: those in the tag line of each .TP item of its OPTIONS section."""
    lines = plain_roff(page).splitlines()
    found, in_options = set(), False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            in_options = line.split(None, 1)[1].strip('"').upper() == "OPTIONS" if len(line.split()) > 1 else False
            continue
        if in_options and line.startswith(".TP") and i + 1 < len(lines):
            tag = re.sub(r"^\.[A-Z]+\s+", "", lines[i + 1])
            found.update(m.group(1) for m in OPTION.finditer(tag))
    return found


def main():
    man_dir, programs = sys.argv[1], sys.argv[2:]
    faults = []
    for program in programs:
        name = os.path.basename(program)
        page_path = os.path.join(man_dir, name + ".1")
        try:
            with open(page_path, encoding="utf-8") as f:
                page = f.read()
        except OSError as e:
            faults.append(f"{name}: no man page {page_path} ({e.strerror})")
            continue
        top = run_help(program)
        listed = help_options(top)
        subcommands = help_subcommands(top)
        for sub in subcommands:
            listed |= help_options(run_help(program, sub))
            if not re.search(r"(?<![\w-])" + re.escape(sub) + r"(?![\w-])", plain_roff(page)):
                faults.append(f"subcommand {sub} of {name} (in its --help) is not named in {name}.1")
        described = page_options(page)
        for option in sorted(listed - described):
            faults.append(f"option {option} of {name} (in its --help) is missing from the OPTIONS of {name}.1")
        for option in sorted(described - listed):
            faults.append(f"option {option} in {name}.1 is not in the --help of {name}")
        if not listed:
            faults.append(f"{name} --help lists no options at all: is this its help?")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(programs)} man pages agree with the programs' --help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
