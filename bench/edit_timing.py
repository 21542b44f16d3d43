"""Paired timings of the editor and the inspector against least-work references, for
bench/edit_and_inspect.sh.

Each round times one whole run of each program (process start included) and its reference, in
alternating order, each on the same files put back as they were before it (untimed, and then
synced, so that neither pays for the other's writes):

  quellgard-font-edit --png   against PIL decoding the picture and writing the raw texture (the
                              old texture's 8-byte header before the pixels) to a temporary,
                              flushed, renamed over the texture, the folder flushed;
  quellgard-font-edit --table against the csv module and struct taking the same table into the
                              font, written in the same way;
  quellgard-font-inspect      (the summary) against cat of the font and its texture.

The references run in this one Python process, with nothing to start. Every output of every
timed run of the editor is checked byte for byte against the reference's; every summary against
the first, and its two sizes against the files'.
"""

import csv
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

from PIL import Image

SIDE = 2048
HEADER = 8
# The glyph table: 256 entries of 56 bytes from offset 296, the eight coordinates of each 4 bytes
# into it, after the entry's first four bytes.
TABLE_OFFSET = 296
ENTRY_SIZE = 56
QUIET_NAN = 0x7FC00000


def flushed_replace(path, data):
    temporary = path + ".ref-tmp"
    with open(temporary, "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, path)
    folder = os.open(os.path.dirname(path) or ".", os.O_RDONLY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def reference_png(picture, texture):
    with open(texture, "rb") as old:
        header = old.read(HEADER)
        old.seek(0, os.SEEK_END)
        size = old.tell()
        tail_at = HEADER + SIDE * SIDE * 4
        old.seek(tail_at)
        tail = old.read(size - tail_at)
    with Image.open(picture) as image:
        pixels = image.convert("RGBA").tobytes()
    flushed_replace(texture, header + pixels + tail)


def float_bits(text, old_bits):
    value = float(text)
    if math.isnan(value):
        return old_bits if (old_bits & 0x7F800000) == 0x7F800000 and old_bits & 0x7FFFFF else QUIET_NAN
    return struct.unpack("<I", struct.pack("<f", value))[0]


def reference_table(table, font):
    with open(font, "rb") as old:
        data = bytearray(old.read())
    with open(table, newline="") as rows:
        for row in csv.DictReader(rows):
            entry = TABLE_OFFSET + int(row["entry"]) * ENTRY_SIZE
            if "bytes_0_3" in row:
                data[entry:entry + 4] = bytes.fromhex(row["bytes_0_3"])
            for index in range(8):
                at = entry + 4 + 4 * index
                old_bits = struct.unpack_from("<I", data, at)[0]
                struct.pack_into("<I", data, at, float_bits(row[f"c{index}"], old_bits))
    flushed_replace(font, bytes(data))


def put_back(pristine, work, names):
    for name in names:
        shutil.copyfile(os.path.join(pristine, name), os.path.join(work, name))
    os.sync()


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.PIPE).stdout


def main():
    edit, inspect, folder, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    pristine = os.path.join(folder, "pristine")
    tool_dir = os.path.join(folder, "tool")
    ref_dir = os.path.join(folder, "reference")
    pair = ["kanji.fnt", "kanji.tex"]
    failures = []
    results = {}

    def paired(label, files, tool_command, reference, compared):
        tool_times, ref_times = [], []
        for round_number in range(runs):
            def tool_run():
                put_back(pristine, tool_dir, files)
                return timed(lambda: run(tool_command, tool_dir))

            def reference_run():
                put_back(pristine, ref_dir, files)
                return timed(lambda: reference(ref_dir))

            if round_number % 2 == 0:
                tool_time, ref_time = tool_run(), reference_run()
            else:
                ref_time, tool_time = reference_run(), tool_run()
            tool_times.append(tool_time)
            ref_times.append(ref_time)
            for name in compared:
                with open(os.path.join(tool_dir, name), "rb") as a, open(os.path.join(ref_dir, name), "rb") as b:
                    if a.read() != b.read():
                        failures.append(f"{label}: round {round_number + 1}: {name} differs from the reference's")
        results[label] = (tool_times, ref_times)

    paired("quellgard-font-edit --png", pair, [edit, "--quiet", "--png", "../pristine/edited.png", "kanji.fnt"],
           lambda work: reference_png(os.path.join(pristine, "edited.png"), os.path.join(work, "kanji.tex")),
           ["kanji.tex", "kanji.fnt"])
    paired("quellgard-font-edit --table", pair, [edit, "--quiet", "--table", "../pristine/edited.csv", "kanji.fnt"],
           lambda work: reference_table(os.path.join(pristine, "edited.csv"), os.path.join(work, "kanji.fnt")),
           ["kanji.fnt", "kanji.tex"])

    summaries = []
    tool_times, ref_times = [], []
    put_back(pristine, tool_dir, pair)
    for round_number in range(runs):
        def tool_run():
            start = time.perf_counter()
            summaries.append(run([inspect, "kanji.fnt"], tool_dir))
            return time.perf_counter() - start

        def reference_run():
            return timed(lambda: subprocess.run(["cat", "kanji.fnt", "kanji.tex"], cwd=tool_dir, check=True,
                                                stdout=subprocess.DEVNULL))

        if round_number % 2 == 0:
            tool_time, ref_time = tool_run(), reference_run()
        else:
            ref_time, tool_time = reference_run(), tool_run()
        tool_times.append(tool_time)
        ref_times.append(ref_time)
    results["quellgard-font-inspect (summary)"] = (tool_times, ref_times)
    if any(summary != summaries[0] for summary in summaries):
        failures.append("quellgard-font-inspect: the summaries differ between rounds")
    lines = summaries[0].decode().splitlines()
    for line, name in zip(lines[:2], pair):
        size = os.path.getsize(os.path.join(tool_dir, name))
        if not line.endswith(f" ({size} bytes)"):
            failures.append(f"quellgard-font-inspect: {line!r} does not give the size of {name}, {size} bytes")

    def ms(seconds):
        return f"{seconds * 1000:8.1f} ms"

    references = {"quellgard-font-edit --png": "PIL decode + raw texture written",
                  "quellgard-font-edit --table": "csv + struct, font written",
                  "quellgard-font-inspect (summary)": "cat of the font and texture"}
    print(f"2048 x 2048 pair, {runs} paired rounds                  median       min       max")
    for label, (tool, ref) in results.items():
        ratios = [t / r for t, r in zip(tool, ref)]
        print(f"  {label:<36} {ms(statistics.median(tool))} {ms(min(tool))} {ms(max(tool))}")
        print(f"    {references[label]:<34} {ms(statistics.median(ref))} {ms(min(ref))} {ms(max(ref))}")
        print(f"    ratio{'':<29} {statistics.median(ratios):8.2f}    {min(ratios):8.2f}  {max(ratios):8.2f}")
    for failure in failures:
        print("  FAILED: " + failure)
    print("  every output equal to the reference's: " + ("yes" if not failures else "NO"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
