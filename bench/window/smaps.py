#!/usr/bin/env python3
"""smaps.py FILE [N]: the resident KiB of a /proc/PID/smaps, summed by what is mapped (a library by
its file name without the version, [heap], anonymous, ...), largest first; the first N (30)."""
import os
import re
import sys
from collections import Counter

rss = Counter()
name = None
with open(sys.argv[1]) as smaps:
    for line in smaps:
        head = line.split()
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            path = head[5] if len(head) > 5 else "[anonymous]"
            name = re.sub(r"\.so[.0-9]*$", "", os.path.basename(path)) if path.startswith("/") else path
            name = re.sub(r" \(deleted\)$", "", name)
        elif head[0] == "Rss:":
            rss[name] += int(head[1])
total = sum(rss.values())
print(f"total {total} KiB ({total / 1024:.1f} MiB)")
for what, kib in rss.most_common(int(sys.argv[2]) if len(sys.argv) > 2 else 30):
    print(f"{kib:6d} {what}")
