#!/usr/bin/env python3
"""Stand-in for the schematic detector that File > Import > Image runs.

The real detector finds the component boxes in a schematic picture and reads their
references and values; a real detector replaces this file. This stand-in only hands over
a detection sidecar prepared beside the picture (<base>.refdes.json), so that the import
can be driven end to end without the detector's models.

Usage: test_mono_paddle_vl_v4.py IMAGE --out-dir FOLDER [--device cpu]
Prints "PROGRESS n" lines on standard output; exits non-zero with a message on standard
error when the picture or its prepared sidecar is missing.
"""

import argparse
import errno
import json
import os
import secrets
import stat
import sys


def progress(value):
    print(f"PROGRESS {value}", flush=True)


def main():
    parser = argparse.ArgumentParser(description="Stand-in schematic detector")
    parser.add_argument("image")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--device", default="cpu")
    args = parser.parse_args()

    progress(5)
    if not os.path.isfile(args.image):
        print(f"No such image: {args.image}", file=sys.stderr)
        return 2
    folder, name = os.path.split(os.path.abspath(args.image))
    base = name.rsplit(".", 1)[0] if "." in name else name
    prepared = os.path.join(folder, base + ".refdes.json")
    if not os.path.isfile(prepared):
        print(f"No detections prepared for this image (expected {prepared})", file=sys.stderr)
        return 3
    progress(30)
    try:
        with open(prepared, "r", encoding="utf-8") as f:
            detections = json.load(f)
    except (OSError, ValueError) as e:
        print(f"Cannot read {prepared}: {e}", file=sys.stderr)
        return 4
    progress(60)

    os.makedirs(args.out_dir, exist_ok=True)
    target = os.path.join(args.out_dir, base + ".refdes.json")
    try:
        write_replacing(target, json.dumps(detections, indent=2).encode("utf-8"))
    except OSError as e:
        print(f"Cannot write {target}: {e.strerror or e}", file=sys.stderr)
        return 5
    progress(75)
    return 0


def write_replacing(target, data):
    """Writes data to target in one rename, never through a link planted in the folder.

    The bytes go to a new file with a name nobody can guess, created exclusively and never
    through a link, and reach the disk before the rename. A target that is a folder, a FIFO or
    a device is refused; a link at the target is replaced, not followed."""
    try:
        mode = os.lstat(target).st_mode
        if not (stat.S_ISREG(mode) or stat.S_ISLNK(mode)):
            raise OSError(errno.EEXIST, "it is not a regular file")
    except FileNotFoundError:
        pass
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | getattr(os, "O_CLOEXEC", 0)
    for _ in range(16):
        partial = f"{target}.tmp-{secrets.token_hex(12)}"
        try:
            fd = os.open(partial, flags, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise OSError(errno.EEXIST, "no fresh temporary name beside it")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(partial, target)
    except BaseException:
        try:
            os.unlink(partial)
        except OSError:
            pass
        raise


if __name__ == "__main__":
    sys.exit(main())
