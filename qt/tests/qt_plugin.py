#!/usr/bin/python3
# The Qt image plug-in through Qt itself (Debian's PyQt5 or PyQt6, as the Qt major version
# given names), the built plug-in in a plug-in path of its own and no other: every ZIT sample,
# with and without its extension, read through QImageReader (from a file, a buffer and a
# pipe-like sequential device fed a few bytes at a time) equals the bitmap the plug-in hands
# spihost in its colours and the PNG `zit export` writes in its alpha; its size and QImage
# format are told before it is read, a palettized texture's as its indices and colour table.
# Then scaled reads (a texture's own mipmap level, or level 0 scaled), hostile files (each a
# null image or a picture, never a crash), the tiny-file rule, text beginning "ZT" not taken for
# a texture, and the device read no further than the texture's bytes. Each behaviour is a test
# case of its own; the same cases run through both Qts.
#
# usage: qt_plugin.py QT_MAJOR PLUGIN_DIR BIN_DIR SOURCE_DIR [unittest arguments]
import atexit
import importlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

qt_major, plugin_dir, bin_dir, source_dir = sys.argv[1:5]
work = tempfile.mkdtemp(prefix="qt%s-plugin-" % qt_major)
atexit.register(shutil.rmtree, work, True)
os.environ["QT_QPA_PLATFORM"] = "offscreen"
# A warning from Qt (a plug-in that does not load, a device misused) fails the test.
os.environ["QT_FATAL_WARNINGS"] = "1"

QtCore = importlib.import_module("PyQt%s.QtCore" % qt_major)
QtGui = importlib.import_module("PyQt%s.QtGui" % qt_major)
QBuffer, QByteArray, QCoreApplication = QtCore.QBuffer, QtCore.QByteArray, QtCore.QCoreApplication
QIODevice, QSize = QtCore.QIODevice, QtCore.QSize
QImage, QImageReader = QtGui.QImage, QtGui.QImageReader
ARGB32, RGB32, INDEXED8 = QImage.Format.Format_ARGB32, QImage.Format.Format_RGB32, QImage.Format.Format_Indexed8
READ_ONLY = QIODevice.OpenModeFlag.ReadOnly
# The hand-made files and readings both desktop tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))
from desktop_fixtures import (bitmap_rgb, bytes_read, cut_chain_texture, four_bit_alpha_textures,  # noqa: E402
                              no_codec_texture, over_ceiling_textures, zit_file)

# Set before the application exists: Qt then looks in this folder alone, so an installed
# plug-in cannot stand in for the built one.
QCoreApplication.setLibraryPaths([plugin_dir])
app = QCoreApplication([])

# Tools run without a sanitizer runtime preloaded into this Python (they link their own).
tool_env = {key: value for key, value in os.environ.items() if key not in ("LD_PRELOAD", "QT_FATAL_WARNINGS")}


def argb_pixels(image):
    """The (red, green, blue, alpha) of each pixel, row by row from the top, of a QImage, as a
    caller converting it to ARGB32 sees them."""
    image = image.convertToFormat(ARGB32)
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
        self.open(READ_ONLY)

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
    device.open(READ_ONLY)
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


def write_file(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def export(path, level=0):
    """The PNG `zit export` writes of a texture's level, as a QImage."""
    png = os.path.join(work, "export.png")
    subprocess.run([os.path.join(bin_dir, "zit"), "export", path, png, "--level", str(level)], check=True,
                   stdout=subprocess.DEVNULL, env=tool_env)
    return QImage(png)


def exported_alpha(path, level=0):
    """The alpha of each pixel of a texture's level as `zit export` writes it into a PNG."""
    return [p[3] for p in argb_pixels(export(path, level))]


class Sample:
    """A ZIT sample and what the plug-ins make of it: the colours KOBRAN hands spihost, with the
    alpha `zit export` writes, and the QImage format a read hands over."""

    def __init__(self, name, bitmaps):
        self.name = name
        self.path = os.path.join(source_dir, "samples", name)
        self.data = open(self.path, "rb").read()
        self.width, self.height, rows = bitmap_rgb(os.path.join(bitmaps, name + ".bmp"))
        rgb = [pixel for row in rows for pixel in row]
        self.alpha = "argb" in name
        self.expected = [c + (a,) for c, a in zip(rgb, exported_alpha(self.path) if self.alpha else [255] * len(rgb))]
        self.colors_format = ARGB32 if self.alpha else RGB32
        self.palettized = "-pal" in name
        self.format = INDEXED8 if self.palettized else self.colors_format


_samples = []


def samples():
    """Every ZIT sample, converted once by spihost for all the cases."""
    if not _samples:
        names = sorted(f for f in os.listdir(os.path.join(source_dir, "samples")) if f.endswith(".zit"))
        bitmaps = os.path.join(work, "bitmaps")
        subprocess.run([os.path.join(bin_dir, "spihost"), "convert", "--plugin", os.path.join(bin_dir, "KOBRAN.spi"),
                        "-o", bitmaps] + [os.path.join(source_dir, "samples", n) for n in names], check=True,
                       stdout=subprocess.DEVNULL, env=tool_env)
        _samples.extend(Sample(name, bitmaps) for name in names)
    return _samples


class PluginTest(unittest.TestCase):
    def assertPicture(self, result, message=""):
        """A QImage rather than the reader's error string."""
        if isinstance(result, str):
            self.fail("%s: %s" % (message, result) if message else result)
        return result


class Plugin(PluginTest):
    def test_offers_zit_and_its_mime_type(self):
        supported = [bytes(f) for f in QImageReader.supportedImageFormats()]
        self.assertIn(b"zit", supported)
        self.assertIn(b"image/x-zit", [bytes(m) for m in QImageReader.supportedMimeTypes()])

    def test_leaves_pic_to_kde(self):
        self.assertNotIn(b"pic", [bytes(f) for f in QImageReader.supportedImageFormats()])


class Samples(PluginTest):
    def readers(self, sample):
        """By name, by content alone (a file without the extension, a buffer, a pipe told no
        format)."""
        bare = os.path.join(work, sample.name[:-4])
        shutil.copy(sample.path, bare)
        return [("file", QImageReader(sample.path)), ("bare file", QImageReader(bare)),
                ("buffer", reader_of(buffer_of(sample.data))), ("pipe", reader_of(Pipe(sample.data, 7)))]

    def test_every_way_in_reads_the_plugins_pixels(self):
        for sample in samples():
            for how, reader in self.readers(sample):
                with self.subTest(sample=sample.name, device=how):
                    self.assertEqual(bytes(reader.format()), b"zit")
                    self.assertTrue(reader.canRead())
                    size, told = reader.size(), reader.imageFormat()
                    result = self.assertPicture(read(reader))
                    self.assertEqual((size.width(), size.height()), (sample.width, sample.height))
                    self.assertEqual((result.width(), result.height()), (sample.width, sample.height))
                    self.assertEqual((told, result.format()), (sample.format, sample.format))
                    self.assertTrue(argb_pixels(result) == sample.expected, "pixels differ from the plug-in's")

    def test_palettized_texture_is_its_indices_and_colour_table(self):
        # The table holds every entry an index can name, alpha included where the palette has it.
        for sample in samples():
            if not sample.palettized:
                continue
            with self.subTest(sample=sample.name):
                result = self.assertPicture(read(QImageReader(sample.path)))
                self.assertEqual(result.format(), INDEXED8)
                self.assertEqual(result.colorCount(), 16 if "pal4" in sample.name else 256)
                if not sample.alpha:
                    self.assertEqual({color >> 24 for color in result.colorTable()}, {0xFF}, "entries not opaque")

    def test_device_is_read_no_further_than_the_texture(self):
        # The texture and no byte more is taken, on a pipe as on a buffer; a chain after level 0
        # may be left too.
        for sample in samples():
            for device in (buffer_of(sample.data + b"next"), Pipe(sample.data + b"next", 5)):
                with self.subTest(sample=sample.name, device=type(device).__name__):
                    QImageReader(device, b"zit").read()
                    taken = device.pos() if isinstance(device, QBuffer) else device.taken()
                    self.assertLessEqual(taken, len(sample.data))
                    if "mipmaps" not in sample.name:
                        self.assertEqual(taken, len(sample.data))

    def test_half_size_is_level_one_of_the_chain(self):
        # Half the size is level 1 of the chain, pixel for pixel, in the format told before.
        for sample in samples():
            if "mipmaps" not in sample.name:
                continue
            with self.subTest(sample=sample.name):
                reader = QImageReader(sample.path)
                reader.setScaledSize(QSize(sample.width // 2, sample.height // 2))
                told = reader.imageFormat()
                result = self.assertPicture(read(reader))
                self.assertEqual((told, result.format()), (sample.format, sample.format))
                self.assertTrue(argb_pixels(result) == argb_pixels(export(sample.path, 1)),
                                "the half-size read is not level 1 of its chain")

    def test_other_sizes_are_level_zero_scaled(self):
        # Without a chain, level 0 scaled: any size asked for, whatever its shape. The format
        # told is the picture's own; Qt's smooth scaling makes colours no palette holds, as it
        # does of its own 8-bit pictures.
        for sample in samples():
            if "mipmaps" in sample.name:
                continue
            with self.subTest(sample=sample.name):
                reader = QImageReader(sample.path)
                reader.setScaledSize(QSize(100, 30))
                told = reader.imageFormat()
                result = self.assertPicture(read(reader))
                self.assertEqual(result.size(), QSize(100, 30))
                self.assertEqual((told, result.format()), (sample.format, sample.colors_format))


class ScaledReads(PluginTest):
    def test_chain_gives_its_level_not_level_zero_scaled(self):
        # Level 0 red, the chain blue, which no scaling of level 0 could give.
        side = 512
        blue, red = b"\xff\x00\x00", b"\x00\x00\xff"  # as stored: blue, green, red
        chain = zit_file(0x1803, side, side, [(blue if level else red) * ((side >> level) ** 2)
                                              for level in range(10)], 1)
        level2_end = 16 + 3 * (512 * 512 + 256 * 256 + 128 * 128)
        for how in ("file", "pipe"):
            with self.subTest(device=how):
                device = write_file("chain.zit", chain) if how == "file" else Pipe(chain, 4096)
                reader = QImageReader(device) if how == "file" else QImageReader(device, b"zit")
                reader.setScaledSize(QSize(128, 100))
                result = self.assertPicture(read(reader))
                self.assertEqual(result.size(), QSize(128, 100))
                self.assertEqual(hex(result.pixel(64, 50)), hex(0xFF0000FF))
                if how == "pipe":
                    self.assertLess(device.taken(), level2_end + 4096, "more than a read past its level")

    def test_chain_cut_short_is_never_blank(self):
        # A scaled read of a file is the smallest level it holds at least as large (blue), or
        # level 0 (red); of a pipe, whose length is not told, the level of the size asked for
        # (blue) or, where it does not come, level 0.
        red, blue = 0xFFFF0000, 0xFF0000FF
        for levels, how, colour in [(1, "file", red), (2, "file", blue), (3, "file", blue), (1, "pipe", red),
                                    (2, "pipe", red), (3, "pipe", blue)]:
            with self.subTest(levels=levels, device=how):
                data = cut_chain_texture(levels)
                reader = (QImageReader(write_file("cut.zit", data)) if how == "file"
                          else reader_of(Pipe(data, 4096), b"zit"))
                reader.setScaledSize(QSize(128, 128))
                result = self.assertPicture(read(reader))
                self.assertEqual(hex(result.pixel(64, 64)), hex(colour))

    def test_file_read_skips_the_levels_it_does_not_need(self):
        # Of a 2048 x 2048 texture with its chain, about the header, the first chunk and the
        # 128 x 128 level.
        side = 2048
        path = write_file("chain-2048.zit", zit_file(0x1803, side, side, [bytes(3 * (side >> level) ** 2)
                                                                            for level in range(12)], 1))
        scaled = []
        reader = QImageReader(path)
        reader.setScaledSize(QSize(128, 128))
        read_bytes = bytes_read(lambda: scaled.append(reader.read()))
        os.remove(path)
        self.assertEqual(scaled[0].size(), QSize(128, 128))
        self.assertLessEqual(read_bytes, 256 * 1024)

    def test_palettized_level_of_a_pipe_cut_short_keeps_its_colours(self):
        # A pipe's 8-bit texture whose chosen level never comes: level 0 sampled into the
        # indices, its colour table the palette's (red at entry 1, level 0's only index).
        palette = struct.pack("<HH", 0x0000, 0xF800)  # RGB565: black, red
        data = zit_file(0x8802, 64, 64, [bytes([1]) * 64 * 64], 1, palette)
        reader = reader_of(Pipe(data, 1000), b"zit")
        reader.setScaledSize(QSize(16, 16))
        result = self.assertPicture(read(reader))
        self.assertEqual((result.format(), result.size()), (INDEXED8, QSize(16, 16)))
        self.assertEqual({result.pixel(x, y) for x in range(16) for y in range(16)}, {0xFFF80000})


class Alpha(PluginTest):
    def test_four_bit_alpha_is_widened(self):
        # By the plug-in and by `zit export` alike: an opaque ARGB4444 texel is opaque, not
        # 94 % opaque, in colours and in a colour table.
        for what, data, shown in four_bit_alpha_textures():
            with self.subTest(texture=what):
                path = write_file(what + ".zit", data)
                result = self.assertPicture(read(QImageReader(path)))
                self.assertEqual([p[3] for p in argb_pixels(result)], shown)
                self.assertEqual(exported_alpha(path), shown)


class Refusals(PluginTest):
    def test_over_the_ceiling_is_refused_at_the_header(self):
        # The file's zeros are not read.
        for what, path in over_ceiling_textures(work):
            with self.subTest(texture=what):
                images = []
                read_bytes = bytes_read(lambda: images.append(QImageReader(path).read()))
                os.remove(path)
                self.assertTrue(images[0].isNull())
                self.assertLessEqual(read_bytes, 1 << 20)

    def test_code_without_codec_is_no_picture(self):
        # A null image, never an invisible picture.
        self.assertTrue(QImageReader(write_file("no-codec.zit", no_codec_texture())).read().isNull())

    def test_damaged_files_are_null_images(self):
        # So is a picture of another kind given to the plug-in (as a file named .zit is), which
        # the magic tells apart. 8192 x 8192 ARGB8888 costs a QImage of 256 MiB, which 16 bytes
        # cannot stand for.
        sample = open(os.path.join(source_dir, "samples", "tile-argb8888.zit"), "rb").read()
        for data, what in [
                (b"", "no bytes"),
                (b"ZT\x84", "a header cut short"),
                (struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 8192, 8192, 0), "16 bytes announcing 8192 x 8192"),
                (struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 0, 5, 0), "a texture 0 pixels wide"),
                (struct.pack("<HHHHHHI", 0x545A, 0x8803, 0xFFFF, 1, 0xFFFF, 0xFFFF, 0), "blocks past 32-bit sizes"),
                (b"XT" + sample[2:], "a texture whose magic is not \"ZT\"")]:
            for device in (buffer_of(data), Pipe(data, 3)):
                with self.subTest(file=what, device=type(device).__name__):
                    self.assertTrue(QImageReader(device, b"zit").read().isNull())

    def test_other_picture_named_zit_is_not_a_texture(self):
        # Read by its own reader, or not at all: a PNG's first bytes would make a texture.
        png = write_file("picture.zit", open(os.path.join(source_dir, "samples", "src", "tile.png"), "rb").read())
        reader = QImageReader(png)
        result = read(reader)
        self.assertFalse(bytes(reader.format()) == b"zit" and not isinstance(result, str))

    def test_costly_picture_loads_once_the_file_stands_for_it(self):
        # A QImage over 64 MiB loads once the file holds a sixteenth of the texture's pixel
        # data, from a pipe too; a byte less is refused. 8192 x 2800 RGB888 is a QImage of
        # 87.5 MiB and 4300800 bytes of pixels stand for it.
        for held, loads in [(4300800, True), (4300799, False)]:
            data = zit_file(0x1803, 8192, 2800, [b"\x30\x20\x10" * (held // 3) + bytes(held % 3)])
            for device in (buffer_of(data), Pipe(data, 65536)):
                with self.subTest(held=held, device=type(device).__name__):
                    result = read(QImageReader(device, b"zit"))
                    if not loads:
                        self.assertIsInstance(result, str)
                        continue
                    self.assertPicture(result)
                    self.assertEqual((hex(result.pixel(0, 0)), hex(result.pixel(8191, 2799))),
                                     (hex(0xFF102030), hex(0xFF000000)))
                    del result

    def test_hostile_bytes_give_no_picture_but_the_one_told(self):
        # Cut samples and the fuzz seeds, from a buffer and from a pipe: a null image or a
        # picture of the size told before the read, nothing else.
        hostile = []
        for sample in samples():
            hostile += [sample.data[:len(sample.data) * cut // 16] for cut in range(16)]
        folder = os.path.join(source_dir, "fuzz", "corpus", "zit")
        hostile += [open(os.path.join(folder, f), "rb").read() for f in sorted(os.listdir(folder))]
        for number, data in enumerate(hostile):
            for device in (buffer_of(data), Pipe(data, 5)):
                reader = QImageReader(device, b"zit")
                size = reader.size()
                image = reader.read()
                if not image.isNull() and image.size() != size:
                    self.fail("hostile file %d (%d bytes): a picture of %r, %r told before" % (
                        number, len(data), image.size(), size))

    def test_text_beginning_zt_is_not_a_texture(self):
        for text in (b"ZTE handset, user's guide\n", b"ZT,1,2\n3,4,5\n"):
            with self.subTest(text=text):
                self.assertFalse(reader_of(buffer_of(text)).canRead())

    def test_code_outside_the_table_is_read_only_by_name(self):
        odd = struct.pack("<HHHHHHI", 0x545A, 0x0811, 0, 0, 2, 2, 0) + bytes([0xE0, 0x1C, 0x03, 0xFF])
        self.assertFalse(reader_of(buffer_of(odd)).canRead())
        self.assertPicture(read(QImageReader(write_file("odd.zit", odd))))

    def test_junk_after_the_texture_is_not_read(self):
        # A 64 x 64 texture followed by 512 MiB (a sparse file).
        path = write_file("padded.zit", zit_file(0x1803, 64, 64, [bytes(3 * 64 * 64)]))
        os.truncate(path, 16 + 3 * 64 * 64 + (512 << 20))
        padded = []
        read_bytes = bytes_read(lambda: padded.append(QImageReader(path).read()))
        os.remove(path)
        self.assertEqual(padded[0].size(), QSize(64, 64))
        self.assertLessEqual(read_bytes, 1 << 20)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
