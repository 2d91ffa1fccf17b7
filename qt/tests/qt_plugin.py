#!/usr/bin/python3
# The Qt image plug-in through Qt itself (Debian's PyQt5), the built plug-in in a plug-in path
# of its own and no other: every ZIT sample, with and without its extension, read through
# QImageReader (from a file, a buffer and a pipe-like sequential device fed a few bytes at a
# time) equals the bitmap the plug-in hands spihost in its colours and the PNG `zit export`
# writes in its alpha; its size and QImage format are told before it is read. Then scaled
# reads (a texture's own mipmap level, or level 0 scaled), hostile files (each a null image or
# a picture, never a crash), the tiny-file rule, text beginning "ZT" not taken for a texture,
# and the device read no further than the texture's bytes.
#
# usage: qt_plugin.py PLUGIN_DIR BIN_DIR SOURCE_DIR
import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile

plugin_dir, bin_dir, source_dir = sys.argv[1:4]
work = tempfile.mkdtemp(prefix="qt-plugin-")
atexit.register(shutil.rmtree, work, True)
os.environ["QT_QPA_PLATFORM"] = "offscreen"
# A warning from Qt (a plug-in that does not load, a device misused) fails the test.
os.environ["QT_FATAL_WARNINGS"] = "1"

from PyQt5.QtCore import QBuffer, QByteArray, QCoreApplication, QIODevice, QSize  # noqa: E402
from PyQt5.QtGui import QImage, QImageReader  # noqa: E402
# The hand-made files and readings both desktop tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))
from desktop_fixtures import (bitmap_rgb, bytes_read, cut_chain_texture, four_bit_alpha_textures,  # noqa: E402
                              no_codec_texture, over_ceiling_textures, zit_file)

# Set before the application exists: Qt then looks in this folder alone, so an installed
# plug-in cannot stand in for the built one.
QCoreApplication.setLibraryPaths([plugin_dir])
app = QCoreApplication([])

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


# Tools run without a sanitizer runtime preloaded into this Python (they link their own).
tool_env = {key: value for key, value in os.environ.items() if key not in ("LD_PRELOAD", "QT_FATAL_WARNINGS")}


def argb_pixels(image):
    """The (red, green, blue, alpha) of each pixel, row by row from the top, of a QImage."""
    image = image.convertToFormat(QImage.Format_ARGB32)
    bits = image.constBits()
    bits.setsize(image.sizeInBytes())
    data = bytes(bits)
    stride = image.bytesPerLine()
    return [(data[y * stride + 4 * x + 2], data[y * stride + 4 * x + 1], data[y * stride + 4 * x],
             data[y * stride + 4 * x + 3]) for y in range(image.height()) for x in range(image.width())]


class Pipe(QIODevice):
    """A sequential device that hands out at most `step` bytes a read, as a pipe may."""

    def __init__(self, data, step):
        super().__init__()
        self.data = data
        self.at = 0
        self.step = step
        self.open(QIODevice.ReadOnly)

    def isSequential(self):
        return True

    def bytesAvailable(self):
        return len(self.data) - self.at + super().bytesAvailable()

    def readData(self, most):
        count = min(most, self.step, len(self.data) - self.at)
        self.at += count
        return self.data[self.at - count:self.at]

    def writeData(self, data):
        return -1

    def taken(self):
        """The bytes the reader took: those handed out less those Qt holds for the next read."""
        return self.at - super().bytesAvailable()


def buffer_of(data):
    device = QBuffer()
    device.setData(QByteArray(data))
    device.open(QIODevice.ReadOnly)
    return device


kept = []


def reader_of(device, image_format=b""):
    """A QImageReader of a device, which is kept: the reader does not own it."""
    kept.append(device)
    return QImageReader(device, image_format)


def read(reader):
    """What reader.read() gives: a QImage, or the reader's error string when it is null."""
    image = reader.read()
    return reader.errorString() if image.isNull() else image


supported = [bytes(f) for f in QImageReader.supportedImageFormats()]
if b"zit" not in supported or b"image/x-zit" not in [bytes(m) for m in QImageReader.supportedMimeTypes()]:
    fail("the plug-in is not loaded: formats %r" % supported)
if b"pic" in supported:
    fail("the plug-in claims pic, which is left to KDE's own plug-ins")

samples = sorted(f for f in os.listdir(os.path.join(source_dir, "samples")) if f.endswith(".zit"))
paths = [os.path.join(source_dir, "samples", f) for f in samples]
bitmaps = os.path.join(work, "bitmaps")
subprocess.run([os.path.join(bin_dir, "spihost"), "convert", "--plugin", os.path.join(bin_dir, "KOBRAN.spi"),
                "-o", bitmaps] + paths, check=True, stdout=subprocess.DEVNULL, env=tool_env)


def exported_alpha(path, level=0):
    """The alpha of each pixel of a texture's level as `zit export` writes it into a PNG."""
    png = os.path.join(work, "export.png")
    subprocess.run([os.path.join(bin_dir, "zit"), "export", path, png, "--level", str(level)], check=True,
                   stdout=subprocess.DEVNULL, env=tool_env)
    return [p[3] for p in argb_pixels(QImage(png))]


for name, path in zip(samples, paths):
    data = open(path, "rb").read()
    width, height, rows = bitmap_rgb(os.path.join(bitmaps, name + ".bmp"))
    rgb = [pixel for row in rows for pixel in row]
    alpha = "argb" in name
    expected = [c + (a,) for c, a in zip(rgb, exported_alpha(path) if alpha else [255] * len(rgb))]
    if name == "tile-argb8888.zit" and [p[3] for p in expected] != list(data[19:16 + 4 * width * height:4]):
        fail("%s: zit export's alpha is not the stored alpha" % name)
    bare = os.path.join(work, name[:-4])
    shutil.copy(path, bare)
    # By name, by content alone (a file without the extension, a buffer, a pipe told no format).
    readers = [("file", QImageReader(path)), ("bare file", QImageReader(bare)),
               ("buffer", reader_of(buffer_of(data))), ("pipe", reader_of(Pipe(data, 7)))]
    for how, reader in readers:
        if bytes(reader.format()) != b"zit" or not reader.canRead():
            fail("%s (%s): not taken for a texture: %r" % (name, how, bytes(reader.format())))
            continue
        size = reader.size()
        image_format = reader.imageFormat()
        result = read(reader)
        if isinstance(result, str):
            fail("%s (%s): %s" % (name, how, result))
            continue
        if (size.width(), size.height()) != (width, height) or (result.width(), result.height()) != (width, height):
            fail("%s (%s): size %r before, %r read, the bitmap %d x %d" % (name, how, size, result.size(),
                                                                        width, height))
        wanted_format = QImage.Format_ARGB32 if alpha else QImage.Format_RGB32
        if image_format != wanted_format or result.format() != wanted_format:
            fail("%s (%s): format %d before, %d read" % (name, how, image_format, result.format()))
        if argb_pixels(result) != expected:
            fail("%s (%s): pixels differ from the plug-in's colours and alpha" % (name, how))
    # The texture and no byte more is taken, on a pipe as on a buffer; a chain after level 0 may
    # be left too.
    for device in (buffer_of(data + b"next"), Pipe(data + b"next", 5)):
        QImageReader(device, b"zit").read()
        taken = device.pos() if isinstance(device, QBuffer) else device.taken()
        if taken > len(data) or ("mipmaps" not in name and taken != len(data)):
            fail("%s: %d of its %d bytes taken from a %s" % (name, taken, len(data), type(device).__name__))
    if "mipmaps" in name:
        # Half the size is level 1 of the chain, pixel for pixel.
        reader = QImageReader(path)
        reader.setScaledSize(QSize(width // 2, height // 2))
        result = read(reader)
        level1 = os.path.join(work, "level1.png")
        subprocess.run([os.path.join(bin_dir, "zit"), "export", path, level1, "--level", "1"], check=True,
                       stdout=subprocess.DEVNULL, env=tool_env)
        if isinstance(result, str) or argb_pixels(result) != argb_pixels(QImage(level1)):
            fail("%s: the half-size read is not level 1 of its chain" % name)
    else:
        # Without a chain, level 0 scaled: any size asked for, whatever its shape.
        reader = QImageReader(path)
        reader.setScaledSize(QSize(100, 30))
        result = read(reader)
        if isinstance(result, str) or result.size() != QSize(100, 30) or result.format() != wanted_format:
            fail("%s: the scaled read gave %r" % (name, result))


def write_file(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


# A scaled read of a texture with a chain starts from the chain's level of that size: level 0
# red, the chain blue, which no scaling of level 0 could give.
side = 512
blue, red = b"\xff\x00\x00", b"\x00\x00\xff"  # as stored: blue, green, red
chain = zit_file(0x1803, side, side, [(blue if level else red) * ((side >> level) ** 2) for level in range(10)], 1)
level2_end = 16 + 3 * (512 * 512 + 256 * 256 + 128 * 128)
for how, device in [("file", write_file("chain.zit", chain)), ("pipe", Pipe(chain, 4096))]:
    reader = QImageReader(device) if how == "file" else QImageReader(device, b"zit")
    reader.setScaledSize(QSize(128, 100))
    result = read(reader)
    if isinstance(result, str) or result.size() != QSize(128, 100) or result.pixel(64, 50) != 0xFF0000FF:
        fail("a scaled read of a texture with a chain (%s) is not its blue level: %r" % (how, result))
    elif how == "pipe" and device.taken() >= level2_end + 4096:
        fail("a scaled read of a chain took %d of %d bytes, more than a read past its level" % (device.taken(),
                                                                                               len(chain)))

# A 4-bit alpha field is shown widened, by the plug-in and by `zit export` alike: an opaque
# ARGB4444 texel is opaque, not 94 % opaque.
for what, data, shown in four_bit_alpha_textures():
    path = write_file(what + ".zit", data)
    result = read(QImageReader(path))
    if isinstance(result, str) or [p[3] for p in argb_pixels(result)] != shown:
        fail("%s: alpha %r instead of %r" % (what, result, shown))
    if exported_alpha(path) != shown:
        fail("%s: zit export's alpha %r instead of %r" % (what, exported_alpha(path), shown))

# A texture whose chain the file cuts short, never a blank picture: a scaled read of a file is
# the smallest level it holds at least as large (blue), or level 0 (red); of a pipe, whose length
# is not told, the level of the size asked for (blue) or, where it does not come, level 0.
red, blue = 0xFFFF0000, 0xFF0000FF
for levels, how, colour in [(1, "file", red), (2, "file", blue), (3, "file", blue), (1, "pipe", red),
                            (2, "pipe", red), (3, "pipe", blue)]:
    data = cut_chain_texture(levels)
    reader = QImageReader(write_file("cut.zit", data)) if how == "file" else reader_of(Pipe(data, 4096), b"zit")
    reader.setScaledSize(QSize(128, 128))
    result = read(reader)
    if isinstance(result, str) or result.pixel(64, 64) != colour:
        fail("a texture holding %d levels of its chain (%s): %r" % (levels, how, result if isinstance(
            result, str) else hex(result.pixel(64, 64))))

# A scaled read of a file goes past the levels it does not need: of a 2048 x 2048 texture with
# its chain, about the header, the first chunk and the 128 x 128 level.
side = 2048
path = write_file("chain-2048.zit", zit_file(0x1803, side, side, [bytes(3 * (side >> level) ** 2)
                                                                    for level in range(12)], 1))
scaled = []
reader = QImageReader(path)
reader.setScaledSize(QSize(128, 128))
read_bytes = bytes_read(lambda: scaled.append(reader.read()))
if scaled[0].size() != QSize(128, 128) or read_bytes > 256 * 1024:
    fail("a scaled read of a 2048 x 2048 texture with its chain read %d bytes" % read_bytes)
os.remove(path)

# Over the ceiling of every host, refused at the header: the file's zeros are not read. A code
# no codec reads is a null image, never an invisible picture.
for what, path in over_ceiling_textures(work):
    images = []
    read_bytes = bytes_read(lambda: images.append(QImageReader(path).read()))
    if not images[0].isNull() or read_bytes > 1 << 20:
        fail("%s: %r, %d bytes read" % (what, images[0].size(), read_bytes))
    os.remove(path)
if not QImageReader(write_file("no-codec.zit", no_codec_texture())).read().isNull():
    fail("a texture of format 0x1234 is read as a picture")

# A file that does not load is a null image and false, never a picture; so is a picture of
# another kind given to the plug-in (as a file named .zit is), which the magic tells apart.
# 8192 x 8192 ARGB8888 costs a QImage of 256 MiB, which 16 bytes cannot stand for.
for data, what in [
        (b"", "no bytes"),
        (b"ZT\x84", "a header cut short"),
        (struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 8192, 8192, 0), "a 16-byte file announcing 8192 x 8192"),
        (struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 0, 5, 0), "a texture 0 pixels wide"),
        (struct.pack("<HHHHHHI", 0x545A, 0x8803, 0xFFFF, 1, 0xFFFF, 0xFFFF, 0), "blocks past 32-bit sizes"),
        (b"XT" + open(paths[0], "rb").read()[2:], "a texture whose magic is not \"ZT\"")]:
    for device in (buffer_of(data), Pipe(data, 3)):
        reader = QImageReader(device, b"zit")
        image = reader.read()
        if not image.isNull():
            fail("%s: %r instead of a null image" % (what, image.size()))

# A picture of another kind named .zit is read by its own reader, or not at all: never as a
# texture. A PNG's first bytes would make a texture of its own.
png = write_file("picture.zit", open(os.path.join(source_dir, "samples", "src", "tile.png"), "rb").read())
reader = QImageReader(png)
result = read(reader)
if bytes(reader.format()) == b"zit" and not isinstance(result, str):
    fail("a PNG picture named .zit is read as a texture of %r" % result.size())

# A picture whose QImage costs over 64 MiB loads once the file has shown that it could stand for
# it (a sixteenth of a texture's pixel data), from a pipe too; a byte less is refused. 8192 x
# 2800 RGB888 is a QImage of 87.5 MiB and 4300800 bytes of pixels stand for it.
for held, loads in [(4300800, True), (4300799, False)]:
    data = zit_file(0x1803, 8192, 2800, [b"\x30\x20\x10" * (held // 3) + bytes(held % 3)])
    for device in (buffer_of(data), Pipe(data, 65536)):
        result = read(QImageReader(device, b"zit"))
        if not loads:
            if not isinstance(result, str):
                fail("8192 x 2800 from %d bytes: a picture instead of a refusal" % held)
        elif isinstance(result, str):
            fail("8192 x 2800 from %d bytes: %s" % (held, result))
        elif result.pixel(0, 0) != 0xFF102030 or result.pixel(8191, 2799) != 0xFF000000:
            fail("8192 x 2800 from %d bytes: not the file's colour at the top, black at the bottom" % held)
        del result

# Cut samples and the fuzz seeds, from a buffer and from a pipe: a null image or a picture of
# the size told before the read, nothing else.
hostile = []
for path in paths:
    data = open(path, "rb").read()
    hostile += [data[:len(data) * cut // 16] for cut in range(16)]
folder = os.path.join(source_dir, "fuzz", "corpus", "zit")
hostile += [open(os.path.join(folder, f), "rb").read() for f in sorted(os.listdir(folder))]
for data in hostile:
    for device in (buffer_of(data), Pipe(data, 5)):
        reader = QImageReader(device, b"zit")
        size = reader.size()
        image = reader.read()
        if not image.isNull() and image.size() != size:
            fail("%d hostile bytes: a picture of %r, %r told before" % (len(data), image.size(), size))

# Text that begins "ZT" is not taken for a texture by its content; a texture of a code outside
# the table is still read when the reader is told the format (by name, say).
for text in (b"ZTE handset, user's guide\n", b"ZT,1,2\n3,4,5\n"):
    if reader_of(buffer_of(text)).canRead():
        fail("%r is taken for a picture" % text)
odd = struct.pack("<HHHHHHI", 0x545A, 0x0811, 0, 0, 2, 2, 0) + bytes([0xE0, 0x1C, 0x03, 0xFF])
if reader_of(buffer_of(odd)).canRead():
    fail("a texture of code 0x0811 is taken for a texture by its content")
if isinstance(read(QImageReader(write_file("odd.zit", odd))), str):
    fail("a texture of code 0x0811 is not read by its name")


# Junk after a texture is never read: a 64 x 64 texture followed by 512 MiB (a sparse file).
path = write_file("padded.zit", zit_file(0x1803, 64, 64, [bytes(3 * 64 * 64)]))
os.truncate(path, 16 + 3 * 64 * 64 + (512 << 20))
padded = []
read_bytes = bytes_read(lambda: padded.append(QImageReader(path).read()))
if padded[0].size() != QSize(64, 64) or read_bytes > 1 << 20:
    fail("a texture followed by 512 MiB: %r, %d bytes read" % (padded[0].size(), read_bytes))

print("qt plug-in: %d samples, %d hostile files, %d failures" % (len(samples), len(hostile), len(failures)))
sys.exit(1 if failures else 0)
