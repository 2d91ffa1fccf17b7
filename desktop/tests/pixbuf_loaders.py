#!/usr/bin/python3
# The gdk-pixbuf loaders through gdk-pixbuf itself (Debian's Python bindings and its
# thumbnailer): registered in a private loaders.cache, the picture types in a private MIME
# database (gdk-pixbuf's file functions choose a loader by the guessed type). Every sample is
# opened as a file (with and without its extension), at a scale, for its size only, through
# a PixbufLoader whole and in small chunks, and as a thumbnail, and compared with the bitmap
# the plug-ins hand spihost; then hostile files, each an error or a picture, never a crash.
# Then what streaming promises: rows signalled as they arrive, the size from the first bytes,
# a thumbnail from a texture's own small level, gigabytes of junk after a picture costing
# nothing, text that begins "ZT" left text, and a flat picture of long runs loaded.
#
# usage: pixbuf_loaders.py QUERY_LOADERS BIN_DIR SOURCE_DIR [unittest arguments, e.g. Samples.test_thumbnail]
import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

query_loaders, bin_dir, source_dir = sys.argv[1:4]
work = tempfile.mkdtemp(prefix="pixbuf-loaders-")
atexit.register(shutil.rmtree, work, True)
cache = os.path.join(work, "loaders.cache")
modules = [os.path.join(bin_dir, "libpixbufloader-" + name + ".so") for name in ("zit", "pic")]
with open(cache, "w") as out:
    subprocess.run([query_loaders] + modules, stdout=out, check=True)
mime = os.path.join(work, "mime")
os.makedirs(os.path.join(mime, "packages"))
shutil.copy(os.path.join(source_dir, "desktop", "zit-pic.xml"), os.path.join(mime, "packages"))
os.environ["XDG_DATA_HOME"] = work
os.environ["XDG_DATA_DIRS"] = work + ":/usr/share"
subprocess.run(["update-mime-database", mime], check=True)
# Set before gdk-pixbuf reads it, on its first use. A warning or critical from GLib (a loader
# failing without an error, a pixbuf of no size) aborts the test.
os.environ["GDK_PIXBUF_MODULE_FILE"] = cache
os.environ["G_DEBUG"] = "fatal-warnings"

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402
# The hand-made files and readings both desktop tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))
from desktop_fixtures import (bitmap_rgb, bytes_read, cut_chain_texture, four_bit_alpha_textures,  # noqa: E402
                              no_codec_texture, over_ceiling_textures, pic_file, zit_file)

CORRUPT = GdkPixbuf.PixbufError.CORRUPT_IMAGE
UNKNOWN = GdkPixbuf.PixbufError.UNKNOWN_TYPE
samples = sorted(f for f in os.listdir(os.path.join(source_dir, "samples")) if f.endswith((".zit", ".pic")))


def load(kind, data, chunk=None, size=None):
    """The pixbuf gdk-pixbuf makes of data through a PixbufLoader, or the GLib.Error."""
    loader = GdkPixbuf.PixbufLoader.new_with_type(kind)
    if size is not None:
        loader.set_size(*size)
    try:
        step = chunk or max(len(data), 1)
        for at in range(0, len(data), step):
            loader.write(data[at:at + step])
        loader.close()
    except GLib.Error as error:
        return error
    return loader.get_pixbuf()


def pixbuf_rows(pixbuf):
    channels = pixbuf.get_n_channels()
    stride = pixbuf.get_rowstride()
    pixels = pixbuf.get_pixels()
    return [[tuple(pixels[y * stride + x * channels:y * stride + (x + 1) * channels])
             for x in range(pixbuf.get_width())] for y in range(pixbuf.get_height())]


def carries_alpha(name):
    return "argb" in name or name.endswith("rgba.pic")


def file_bytes(path, count=-1):
    with open(path, "rb") as read:
        return read.read(count)


def sample_bytes(name):
    return file_bytes(os.path.join(source_dir, "samples", name))


def write_file(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def thumbnail(path, name="thumbnail.png"):
    """gdk-pixbuf-thumbnailer -s 128 of path: (its exit status, the path of the PNG it wrote)."""
    made = os.path.join(work, name)
    if os.path.exists(made):
        os.remove(made)
    return subprocess.run(["gdk-pixbuf-thumbnailer", "-s", "128", path, made]).returncode, made


class Samples(unittest.TestCase):
    """Every sample through each of gdk-pixbuf's ways in, held to the bitmap the plug-ins hand
    spihost."""

    @classmethod
    def setUpClass(cls):
        cls.bitmaps = os.path.join(work, "bitmaps")
        # spihost runs without a sanitizer runtime preloaded into this Python (it links its own).
        subprocess.run([os.path.join(bin_dir, "spihost"), "convert", "--plugin", os.path.join(bin_dir, "KOBRAN.spi"),
                        "--plugin", os.path.join(bin_dir, "DESMOL.spi"), "-o", cls.bitmaps] +
                       [os.path.join(source_dir, "samples", f) for f in samples], check=True,
                       stdout=subprocess.DEVNULL,
                       env={key: value for key, value in os.environ.items() if key != "LD_PRELOAD"})

    def whole(self, name):
        """The sample loaded at once, its size checked against the plug-in's bitmap: (pixbuf, bitmap rows)."""
        width, height, expected = bitmap_rgb(os.path.join(self.bitmaps, name + ".bmp"))
        whole = load(name[-3:], sample_bytes(name))
        self.assertNotIsInstance(whole, GLib.Error)
        self.assertEqual((whole.get_width(), whole.get_height()), (width, height))
        return whole, expected

    def test_pixels_are_the_plugins(self):
        for name in samples:
            with self.subTest(name):
                whole, expected = self.whole(name)
                self.assertEqual(whole.get_has_alpha(), carries_alpha(name))
                rows = pixbuf_rows(whole)
                self.assertTrue([[p[:3] for p in row] for row in rows] == expected,
                                "colours differ from the plug-in's bitmap")
                if "argb1555" in name:
                    self.assertTrue(all(p[3] in (0, 255) for row in rows for p in row), "ARGB1555 alpha not 0 or 255")

    def test_argb8888_alpha_is_the_stored_byte(self):
        name = "tile-argb8888.zit"
        data = sample_bytes(name)
        whole, _ = self.whole(name)
        width, height = whole.get_width(), whole.get_height()
        stored = [[data[16 + 4 * (y * width + x) + 3] for x in range(width)] for y in range(height)]
        self.assertTrue([[p[3] for p in row] for row in pixbuf_rows(whole)] == stored)

    def test_file_functions_with_and_without_extension(self):
        # gdk-pixbuf's file functions choose the loader by the guessed type: with the extension,
        # and for a copy without one by the magic alone.
        for name in samples:
            whole, expected = self.whole(name)
            path = os.path.join(source_dir, "samples", name)
            bare = os.path.join(work, "bare-" + name[:-4])
            shutil.copy(path, bare)
            for source in (path, bare):
                with self.subTest(source):
                    from_file = GdkPixbuf.Pixbuf.new_from_file(source)
                    self.assertEqual(from_file.get_has_alpha(), whole.get_has_alpha())
                    self.assertTrue(from_file.get_pixels() == whole.get_pixels(),
                                    "new_from_file differs from the loader's picture")
                    at_scale = GdkPixbuf.Pixbuf.new_from_file_at_scale(source, 16, 16, True)
                    self.assertEqual(max(at_scale.get_width(), at_scale.get_height()), 16)
                    info = GdkPixbuf.Pixbuf.get_file_info(source)
                    self.assertIsNotNone(info[0])
                    self.assertEqual((info[0].get_name(),) + tuple(info[1:]),
                                     (name[-3:], whole.get_width(), whole.get_height()))

    def test_thumbnailer_makes_a_128_pixel_png(self):
        for name in samples:
            with self.subTest(name):
                _, made = thumbnail(os.path.join(source_dir, "samples", name))
                png = file_bytes(made) if os.path.exists(made) else b""
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(max(struct.unpack_from(">II", png, 16)), 128)

    def test_chunks_of_seven_bytes_give_the_same_picture(self):
        for name in samples:
            with self.subTest(name):
                whole, _ = self.whole(name)
                chunked = load(name[-3:], sample_bytes(name), chunk=7)
                self.assertNotIsInstance(chunked, GLib.Error)
                self.assertTrue(chunked.get_pixels() == whole.get_pixels())

    def test_scaled_load_has_the_size_asked(self):
        for name in samples:
            with self.subTest(name):
                whole, _ = self.whole(name)
                half = (max(whole.get_width() // 2, 1), max(whole.get_height() // 2, 1))
                scaled = load(name[-3:], sample_bytes(name), size=half)
                self.assertNotIsInstance(scaled, GLib.Error)
                self.assertEqual((scaled.get_width(), scaled.get_height()), half)

    def test_size_only_load_tells_the_size_and_makes_no_pixbuf(self):
        # A caller that asks for 0 x 0 pixels (as gdk_pixbuf_get_file_info does) learns the size only.
        for name in samples:
            with self.subTest(name):
                whole, _ = self.whole(name)
                seen = []
                loader = GdkPixbuf.PixbufLoader.new_with_type(name[-3:])
                loader.connect("size-prepared", lambda it, w, h: (seen.append((w, h)), it.set_size(0, 0)))
                loader.write(sample_bytes(name))
                self.assertTrue(loader.close())
                self.assertEqual(seen, [(whole.get_width(), whole.get_height())])
                self.assertIsNone(loader.get_pixbuf())


class HostileFiles(unittest.TestCase):
    def test_broken_files_are_errors_with_a_message(self):
        # 8192 x 8192 ARGB8888 costs a pixbuf of 256 MiB, which 16 bytes cannot stand for; a
        # picture costing 64 MiB or less would load, black.
        tiny = struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 8192, 8192, 0)
        for kind, data, code, what in [
                ("zit", b"", UNKNOWN, "no bytes"),
                ("zit", b"ZT\x84", CORRUPT, "a header cut short"),
                ("zit", tiny, CORRUPT, "a 16-byte file announcing 8192 x 8192 pixels"),
                ("zit", struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 0, 5, 0), CORRUPT, "a texture 0 pixels wide"),
                ("pic", b"\x53\x80\xf6\x34" + bytes(60), CORRUPT, "a PIC header cut short"),
                ("pic", b"GIF89a" + bytes(200), UNKNOWN, "another kind of file")]:
            with self.subTest(what):
                result = load(kind, data)
                self.assertIsInstance(result, GLib.Error)
                self.assertEqual(result.code, code)
                self.assertTrue(result.message)

    def test_cut_samples_and_fuzz_seeds_give_an_error_or_a_picture(self):
        hostile = []
        for name in samples:
            data = sample_bytes(name)
            hostile += [(name + " cut to %d/16" % cut, data[:len(data) * cut // 16]) for cut in range(16)]
        for kind in ("zit", "pic"):
            folder = os.path.join(source_dir, "fuzz", "corpus", kind)
            hostile += [(f, file_bytes(os.path.join(folder, f))) for f in sorted(os.listdir(folder))]
        for what, data in hostile:
            for other in ("zit", "pic"):
                with self.subTest(what, loader=other):
                    self.assertIsInstance(load(other, data, chunk=5), (GLib.Error, GdkPixbuf.Pixbuf))


class Streaming(unittest.TestCase):
    """What reading as the bytes arrive promises."""

    def test_rows_are_signalled_as_their_bytes_arrive(self):
        # Half the file in, half the rows are signalled, before the end.
        for kind, data, before_rows in [
                ("zit", zit_file(0x1803, 256, 256, [bytes(range(256)) * 3 * 256]), 16),
                ("pic", pic_file(256, 256, [(0, 0xE0)], bytes(range(256)) * 3 * 256), 108)]:
            with self.subTest(kind):
                bands = []
                loader = GdkPixbuf.PixbufLoader.new_with_type(kind)
                loader.connect("area-updated", lambda it, x, y, w, h: bands.append((y, h)))
                half = before_rows + 256 * 3 * 128
                for at in range(0, half, 4096):
                    loader.write(data[at:min(at + 4096, half)])
                at_half = sum(h for _, h in bands)
                loader.write(data[half:])
                loader.close()
                self.assertEqual((at_half, sum(h for _, h in bands)), (128, 256))

    def test_file_info_reads_as_much_of_a_large_file_as_of_a_small_one(self):
        # The size is known from the header.
        for kind, make in [
                ("zit", lambda side: zit_file(0x1803, side, side, [bytes(3 * side * side)])),
                ("pic", lambda side: pic_file(side, side, [(0, 0xE0)], bytes(3 * side * side)))]:
            with self.subTest(kind):
                read = {}
                for side in (64, 2048):
                    path = write_file("info-%d.%s" % (side, kind), make(side))
                    read[side] = bytes_read(lambda: GdkPixbuf.Pixbuf.get_file_info(path))
                    self.assertEqual(tuple(GdkPixbuf.Pixbuf.get_file_info(path)[1:]), (side, side))
                self.assertLessEqual(read[2048] - read[64], 64 * 1024)

    def test_new_from_file_reads_no_byte_past_the_texture(self):
        path = write_file("described.zit", zit_file(0x1803, 64, 64, [bytes(3 * 64 * 64)]))
        os.truncate(path, 16 + 3 * 64 * 64 + (512 << 20))
        self.assertLessEqual(bytes_read(lambda: GdkPixbuf.Pixbuf.new_from_file(path)), 1 << 20)
        os.remove(path)

    @unittest.skipIf("LD_PRELOAD" in os.environ, "a sanitizer's own memory is not the loader's")
    def test_junk_after_a_picture_costs_no_memory(self):
        # The thumbnailer of a 64 x 64 picture followed by 512 MiB (a sparse file) peaks far below
        # what holding the file would cost. GNU time measures it: a child of this Python would
        # start from Python's own peak.
        for kind, data in [("zit", zit_file(0x1803, 64, 64, [bytes(3 * 64 * 64)])),
                           ("pic", pic_file(64, 64, [(0, 0xE0)], bytes(3 * 64 * 64)))]:
            with self.subTest(kind):
                path = write_file("padded." + kind, data)
                os.truncate(path, len(data) + (512 << 20))
                peak_file = os.path.join(work, "peak")
                status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file, "gdk-pixbuf-thumbnailer", "-s",
                                         "128", path, os.path.join(work, "padded.png")]).returncode
                with open(peak_file) as measured:
                    peak = int(measured.read().split()[-1]) * 1024
                os.remove(path)
                self.assertEqual(status, 0)
                self.assertLessEqual(peak, 64 << 20, "peak %.1f MiB" % (peak / 2**20))

    def test_flat_wide_picture_of_long_runs_loads(self):
        # A flat picture of long runs costs little whatever its width: 16384 x 64 in 492 bytes.
        result = load("pic", pic_file(16384, 64, [(2, 0xE0)], b"\x80\x40\x00\x10\x20\x30" * 64))
        self.assertNotIsInstance(result, GLib.Error)
        self.assertEqual((result.get_width(), result.get_height()), (16384, 64))
        self.assertEqual(pixbuf_rows(result)[63][16383], (0x10, 0x20, 0x30))


class Levels(unittest.TestCase):
    """A smaller picture of a texture with a mipmap chain: level 0 is red, the chain blue."""

    def test_thumbnail_is_the_chains_own_level(self):
        # Blue at the centre, which no scaling of the red level 0 could give.
        side = 512
        blue, red = b"\xff\x00\x00", b"\x00\x00\xff"  # as stored: blue, green, red
        chain = [(blue if level else red) * ((side >> level) ** 2) for level in range(10)]
        _, made = thumbnail(write_file("chain.zit", zit_file(0x1803, side, side, chain, flags=1)))
        made = GdkPixbuf.Pixbuf.new_from_file(made)
        self.assertEqual(made.get_width(), 128)
        self.assertEqual(pixbuf_rows(made)[64][64][:3], (0, 0, 255))

    def test_chain_cut_short_is_never_a_blank_picture(self):
        # Where the level does not come, the thumbnail and a scaled load are level 0 (red);
        # where it does, the level (blue).
        for levels, colour in [(1, (255, 0, 0)), (2, (255, 0, 0)), (3, (0, 0, 255))]:
            with self.subTest(levels=levels):
                path = write_file("cut-%d.zit" % levels, cut_chain_texture(levels))
                _, made = thumbnail(path)
                shown = [GdkPixbuf.Pixbuf.new_from_file(made),
                         GdkPixbuf.Pixbuf.new_from_file_at_scale(path, 128, 128, True),
                         load("zit", file_bytes(path), chunk=65536, size=(128, 128))]
                self.assertEqual([pixbuf_rows(p)[64][64][:3] for p in shown], [colour] * 3)


class Refusals(unittest.TestCase):
    """The driver's refusals and what it mends."""

    def test_over_the_ceiling_is_refused_at_the_header(self):
        # The thumbnailer fails at once and the file's zeros are not read.
        for what, path in over_ceiling_textures(work):
            with self.subTest(what):
                result = load("zit", file_bytes(path, 64))
                self.assertIsInstance(result, GLib.Error)
                self.assertEqual(result.code, GdkPixbuf.PixbufError.INSUFFICIENT_MEMORY)
                self.assertIn("16384 x 16384", result.message)
                refused = []

                def from_file():
                    try:
                        GdkPixbuf.Pixbuf.new_from_file(path)
                    except GLib.Error as error:
                        refused.append(error)

                self.assertLessEqual(bytes_read(from_file), 1 << 20, "bytes read before the refusal")
                self.assertTrue(refused, "new_from_file made a picture")
                self.assertNotEqual(thumbnail(path, "zeros.png")[0], 0, "gdk-pixbuf-thumbnailer made a thumbnail")
                os.remove(path)

    def test_code_without_a_codec_is_an_error(self):
        # Never an invisible picture.
        result = load("zit", no_codec_texture())
        self.assertIsInstance(result, GLib.Error)
        self.assertEqual(result.message, "unsupported pixel format 0x1234")

    def test_costly_picture_loads_once_the_file_stands_for_it(self):
        # A picture whose pixbuf costs over 64 MiB loads once the file has shown that it could
        # stand for it (a sixteenth of a texture's pixel data), its bytes held until then; a
        # byte less is refused. 8192 x 2800 RGB888 is a pixbuf of 66 MiB and 4300800 bytes of
        # pixels stand for it.
        for held, loads in [(4300800, True), (4300799, False)]:
            with self.subTest(held=held):
                result = load("zit", zit_file(0x1803, 8192, 2800, [b"\x30\x20\x10" * (held // 3) + bytes(held % 3)]),
                              chunk=65536)
                if not loads:
                    self.assertIsInstance(result, GLib.Error)
                    self.assertEqual(result.code, CORRUPT)
                    continue
                self.assertNotIsInstance(result, GLib.Error)
                pixels, stride = result.get_pixels(), result.get_rowstride()
                self.assertEqual(pixels[:3], b"\x10\x20\x30", "the file's colour at the top")
                self.assertEqual(pixels[2799 * stride:2799 * stride + 3], bytes(3), "black at the bottom")

    def test_four_bit_alpha_is_widened(self):
        # An opaque ARGB4444 texel is opaque, not 94 % opaque.
        for what, data, shown in four_bit_alpha_textures():
            with self.subTest(what):
                result = load("zit", data)
                self.assertNotIsInstance(result, GLib.Error)
                self.assertEqual([p[3] for p in pixbuf_rows(result)[0]], shown)


class Guessing(unittest.TestCase):
    def test_text_beginning_zt_is_text(self):
        for text in (b"ZTE handset, user's guide\n", b"ZT,1,2\n3,4,5\n"):
            with self.subTest(text):
                self.assertEqual(Gio.content_type_guess(None, text)[0], "text/plain")

    def test_texture_is_known_by_its_first_bytes(self):
        for name in samples:
            if name.endswith(".zit"):
                with self.subTest(name):
                    self.assertEqual(Gio.content_type_guess(None, sample_bytes(name))[0], "image/x-zit")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
