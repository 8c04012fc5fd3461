#!/usr/bin/env python3
"""Writes a zip of a folder with the same bytes on every run.

    zip_tree.py FOLDER OUT.zip [PREFIX]

Members are stored in sorted order under PREFIX/ (default: none), each with the
time of SOURCE_DATE_EPOCH (or 1980-01-01 when it is unset), mode 0644 for files
and 0755 for folders and executables, no owner, no extra fields, and deflated
at level 9.
"""
import os
import sys
import time
import zipfile


def main() -> int:
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 64
    folder, out = sys.argv[1], sys.argv[2]
    prefix = sys.argv[3].strip("/") + "/" if len(sys.argv) == 4 and sys.argv[3] else ""
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # A zip holds local times from 1980 on, in two-second steps.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    entries = []
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames.sort()
        rel = os.path.relpath(dirpath, folder)
        rel = "" if rel == "." else rel.replace(os.sep, "/") + "/"
        if rel:
            entries.append((rel, None))
        for name in filenames:
            entries.append((rel + name, os.path.join(dirpath, name)))
    entries.sort(key=lambda e: e[0])
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        if prefix:
            info = zipfile.ZipInfo(prefix, stamp)
            info.external_attr = (0o40755 << 16) | 0x10
            info.create_system = 3
            z.writestr(info, b"")
        for name, path in entries:
            info = zipfile.ZipInfo(prefix + name, stamp)
            info.create_system = 3
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
                continue
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
