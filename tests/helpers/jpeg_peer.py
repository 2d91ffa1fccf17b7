#!/usr/bin/python3
"""Writes a 24 x 16 JPEG of gradients and flat patches (Pillow's defaults: quality 75, 4:2:0)
to JPEG_PATH, and the RGB bytes Debian's libjpeg decodes it to, through Pillow, to RGB_PATH."""
import sys

from PIL import Image


def main(jpeg_path, rgb_path):
    picture = Image.new("RGB", (24, 16))
    for y in range(16):
        for x in range(24):
            flat = (x // 8 + y // 8) % 2 == 0
            picture.putpixel((x, y), (200, 40, 90) if flat else (x * 10, y * 15, 255 - x * 5))
    picture.save(jpeg_path)
    with Image.open(jpeg_path) as decoded:
        with open(rgb_path, "wb") as out:
            out.write(decoded.convert("RGB").tobytes())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
