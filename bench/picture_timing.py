"""Paired timings of the tool's --tex2png against PIL's Image.save, for bench/pictures.sh.

Each round times one whole run of the tool (process start, reading the texture, encoding, the
picture flushed to the disk and put in place) and one Image.save of the same pixels, already in
memory, to a file (not flushed), in alternating order. The ratio is taken per round.
"""

import os
import statistics
import subprocess
import sys
import time

from PIL import Image, ImageDraw, ImageFont

SIDE = 2048
HEADER = 8
FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
GLYPH_SIZE = 40
PITCH = 42
TARGET_TIME = 0.8


def make_atlas(path):
    font = ImageFont.truetype(FONT, GLYPH_SIZE)
    atlas = Image.new("RGBA", (SIDE, SIDE), (255, 255, 255, 0))
    draw = ImageDraw.Draw(atlas)
    character = 0x4E00
    for top in range(0, SIDE - PITCH + 1, PITCH):
        for left in range(0, SIDE - PITCH + 1, PITCH):
            draw.text((left, top), chr(character), font=font, fill=(255, 255, 255, 255))
            character += 1
    with open(path, "wb") as texture:
        texture.write(bytes(HEADER) + atlas.tobytes())


def time_tool(tool, work):
    start = time.perf_counter()
    subprocess.run([tool, "--tex2png", "atlas.tex", "tool.png"], cwd=work, check=True)
    return time.perf_counter() - start


def time_pil(image, work):
    start = time.perf_counter()
    image.save(os.path.join(work, "pil.png"))
    return time.perf_counter() - start


def main():
    tool, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    texture_path = os.path.join(work, "atlas.tex")
    make_atlas(texture_path)
    with open(texture_path, "rb") as texture:
        pixels = texture.read()[HEADER:]
    image = Image.frombuffer("RGBA", (SIDE, SIDE), pixels, "raw", "RGBA", 0, 1)

    tool_times, pil_times, ratios = [], [], []
    for round_number in range(runs):
        if round_number % 2 == 0:
            tool_time, pil_time = time_tool(tool, work), time_pil(image, work)
        else:
            pil_time, tool_time = time_pil(image, work), time_tool(tool, work)
        tool_times.append(tool_time)
        pil_times.append(pil_time)
        ratios.append(tool_time / pil_time)

    with Image.open(os.path.join(work, "tool.png")) as picture:
        same = picture.mode == "RGBA" and picture.size == (SIDE, SIDE) and picture.tobytes() == pixels
    tool_size = os.path.getsize(os.path.join(work, "tool.png"))
    pil_size = os.path.getsize(os.path.join(work, "pil.png"))
    ratio = statistics.median(ratios)

    def ms(seconds):
        return f"{seconds * 1000:8.1f} ms"

    print(f"2048 x 2048 glyph atlas as PNG, {runs} paired rounds     median       min")
    print(f"  quellgard-font-merge --tex2png (whole run) {ms(statistics.median(tool_times))} {ms(min(tool_times))}")
    print(f"  PIL Image.save (in memory to file)         {ms(statistics.median(pil_times))} {ms(min(pil_times))}")
    print(f"  file size: tool {tool_size} bytes, PIL {pil_size} bytes")
    print(f"  the tool's picture decodes to the texture's pixels: {'yes' if same else 'NO'}")
    print("targets")
    print(f"  time: tool / PIL (median of the paired ratios)   {ratio:.2f}  at most {TARGET_TIME:.2f}")
    print(f"  size: tool / PIL                                 {tool_size / pil_size:.2f}  at most 1.00")
    missed = []
    if ratio > TARGET_TIME:
        missed.append("time")
    if tool_size > pil_size:
        missed.append("size")
    if not same:
        missed.append("pixels")
    print("all targets met" if not missed else "missed: " + ", ".join(missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
