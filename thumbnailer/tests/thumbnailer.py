#!/usr/bin/python3
# kobran-desmol-thumbnailer as the thumbnail services run it: `-s SIZE INPUT OUTPUT`, INPUT a
# path or a file:// URI. Every sample gives the pixels the plug-ins give, with or without its
# extension; a texture's thumbnail comes from its own level; scaling is filtered and keeps
# alpha; damaged and hostile files fail with the file named and nothing written; the program
# runs in a sandbox that shows it nothing but /usr and its two files.
#
# usage: thumbnailer.py BIN_DIR SOURCE_DIR [sanitized]
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from PIL import Image

# BIN_DIR SOURCE_DIR SANITIZER (the build's: none, address, thread), then unittest's own arguments.
bin_dir, source_dir, sanitizer = sys.argv[1:4]
# A sanitizer's runtime reads /proc, which the sandbox does not show.
sanitized = sanitizer != "none"
del sys.argv[1:4]
program = os.path.join(bin_dir, "kobran-desmol-thumbnailer")
samples = os.path.join(source_dir, "samples")
sys.path.insert(0, os.path.join(source_dir, "fixtures"))
from desktop_fixtures import no_codec_texture, over_ceiling_textures, pic_file, zit_file  # noqa: E402

RGB888 = 0x1803
ARGB8888 = 0x2084


def sample_names():
    return sorted(name for name in os.listdir(samples) if name.endswith((".zit", ".pic")))


class Work(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="thumbnailer-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)
        return self.path(name)

    def run_program(self, *args):
        return subprocess.run([program] + [str(a) for a in args], capture_output=True, text=True)

    def thumbnail(self, source, size, name="thumbnail.png"):
        """The thumbnail the program made of `source` (a path or URI), as an RGBA Pillow image, and
        whether the PNG had alpha."""
        made = self.run_program("-s", size, source, self.path(name))
        self.assertEqual(made.returncode, 0, made.stderr)
        with Image.open(self.path(name)) as png:
            self.assertEqual(png.format, "PNG")
            return png.convert("RGBA"), png.mode == "RGBA"

    def reference(self, sample):
        """What the tools make of a sample at its own size, and whether it holds alpha: `zit
        export` (RGBA, alpha kept) for a texture, spihost's PNG (colour only) for a PIC picture."""
        source = os.path.join(samples, sample)
        out = self.path(sample + ".reference.png")
        if sample.endswith(".zit"):
            command = [os.path.join(bin_dir, "zit"), "export", source, out]
        else:
            command = [os.path.join(bin_dir, "spihost"), "convert", "--quiet", "--plugin",
                       os.path.join(bin_dir, "DESMOL.spi"), "--format", "png", "-o", self.work, source]
            out = self.path(sample + ".png")
        subprocess.run(command, check=True, capture_output=True)
        with Image.open(out) as png:
            return png.convert("RGBA"), png.mode == "RGBA"


class Samples(Work):
    def test_every_sample_at_its_own_size_has_the_plug_ins_pixels(self):
        for sample in sample_names():
            with self.subTest(sample=sample):
                expected, reference_alpha = self.reference(sample)
                made, alpha = self.thumbnail(os.path.join(samples, sample), 4096)
                self.assertEqual(made.size, expected.size)
                self.assertEqual(alpha, "argb" in sample or "rgba" in sample,
                                 "an RGBA thumbnail exactly for a format with alpha")
                channels = slice(0, 4) if reference_alpha else slice(0, 3)
                self.assertEqual([p[channels] for p in made.getdata()], [p[channels] for p in expected.getdata()])

    def test_every_sample_by_its_content_alone_and_as_a_uri(self):
        for sample in sample_names():
            with self.subTest(sample=sample):
                # A name of spaces and a percent sign, which the URI escapes.
                bare = self.path("no extension %d ü" % len(sample))
                shutil.copy(os.path.join(samples, sample), bare)
                by_path, _ = self.thumbnail(os.path.join(samples, sample), 32, "by-path.png")
                by_content, _ = self.thumbnail(bare, 32, "by-content.png")
                by_uri, _ = self.thumbnail("file://" + urllib.parse.quote(bare), 32, "by-uri.png")
                self.assertEqual(list(by_content.getdata()), list(by_path.getdata()))
                self.assertEqual(list(by_uri.getdata()), list(by_path.getdata()))

    def test_fits_the_square_keeping_proportions_never_enlarged(self):
        cases = [  # (width, height, size, thumbnail)
            (64, 64, 32, (32, 32)),
            (64, 64, 100, (64, 64)),
            (64, 16, 32, (32, 8)),
            (16, 64, 32, (8, 32)),
            (300, 2, 100, (100, 1)),  # the short side is at least a pixel
            (30, 20, 7, (7, 5)),  # 4.67 rounds to 5
        ]
        for width, height, size, expected in cases:
            with self.subTest(width=width, height=height, size=size):
                texture = self.write("t.zit", zit_file(RGB888, width, height, [bytes(3 * width * height)]))
                made, _ = self.thumbnail(texture, size)
                self.assertEqual(made.size, expected)


class Levels(Work):
    # Level 0 of 64 x 64 white, then red, green, blue, then grey down to 1 x 1: each level tells
    # which one a thumbnail came from.
    COLOURS = [b"\xff\xff\xff", b"\x00\x00\xff", b"\x00\xff\x00", b"\xff\x00\x00"] + [b"\x80\x80\x80"] * 3

    def test_the_smallest_level_at_least_as_large_is_read(self):
        levels = [colour * (64 >> level) ** 2 for level, colour in enumerate(self.COLOURS)]
        texture = self.write("chain.zit", zit_file(RGB888, 64, 64, levels, flags=1))
        cases = [(64, (255, 255, 255)), (33, (255, 255, 255)), (32, (255, 0, 0)), (20, (255, 0, 0)),
                 (16, (0, 255, 0)), (9, (0, 255, 0)), (8, (0, 0, 255))]
        for size, colour in cases:
            with self.subTest(size=size):
                made, _ = self.thumbnail(texture, size)
                self.assertEqual(made.size, (size, size))
                self.assertEqual(set(made.getdata()), {colour + (255,)})

    def test_a_level_the_file_cuts_short_is_not_read(self):
        # The chain ends inside level 1: a 32-pixel thumbnail comes from level 0, never a blank.
        levels = [self.COLOURS[0] * 64 * 64, self.COLOURS[1] * 16]
        texture = self.write("cut.zit", zit_file(RGB888, 64, 64, levels, flags=1))
        made, _ = self.thumbnail(texture, 32)
        self.assertEqual(set(made.getdata()), {(255, 255, 255, 255)})


class Scaling(Work):
    def test_every_pixel_lends_to_the_thumbnail(self):
        # Columns of black and white: sampling the nearest would keep one of them.
        row = b"".join(b"\x00\x00\x00" if x % 2 else b"\xff\xff\xff" for x in range(8))
        made, _ = self.thumbnail(self.write("stripes.zit", zit_file(RGB888, 8, 8, [row * 8])), 4)
        for red, green, blue, _ in made.getdata():
            self.assertTrue(64 <= red <= 192, "pixel (%d, %d, %d) is no blend" % (red, green, blue))

    def test_a_flat_picture_stays_flat_at_any_ratio(self):
        # Half-transparent (10, 200, 30), stored blue, green, red, alpha: whole multiples go
        # through the block average alone, other ratios through the filter (64 to 47 is one
        # whose weights stb_image_resize adds up to more than 1.1 before it mends them).
        texture = self.write("flat.zit", zit_file(ARGB8888, 64, 64, [b"\x1e\xc8\x0a\x80" * 64 * 64]))
        for size in (47, 32, 20, 7, 1):
            with self.subTest(size=size):
                made, _ = self.thumbnail(texture, size)
                for pixel in set(made.getdata()):
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(pixel, (10, 200, 30, 128))), 1, pixel)

    def test_alpha_is_kept_and_hidden_colour_does_not_bleed(self):
        # Opaque red beside transparent green (stored blue, green, red, alpha).
        row = b"".join(b"\x00\x00\xff\xff" if x % 2 else b"\x00\xff\x00\x00" for x in range(8))
        made, alpha = self.thumbnail(self.write("holes.zit", zit_file(ARGB8888, 8, 8, [row * 8])), 4)
        self.assertTrue(alpha)
        for red, green, blue, a in made.getdata():
            self.assertTrue(64 <= a <= 192, "alpha %d is no blend" % a)
            self.assertEqual((red, green, blue), (255, 0, 0))


class Refusals(Work):
    def damaged_files(self):
        pic = pic_file(4, 2, [(0, 0xE0)], bytes(24))
        files = [
            ("text", b"hello, this is no picture\n"),
            ("an empty file", b""),
            ("a texture header cut short", zit_file(RGB888, 4, 4, [])[:10]),
            ("a PIC header cut short", pic[:60]),
            ("a texture of no pixels", zit_file(RGB888, 0, 4, [])),
            ("a PIC picture of no pixels", pic_file(0, 2, [(0, 0xE0)], b"")),
            ("a format code no codec reads", no_codec_texture()),
            ("a costly texture far larger than its file", zit_file(ARGB8888, 8192, 8192, [bytes(64)])),
        ]
        made = [(what, self.write("damaged-%d" % i, data)) for i, (what, data) in enumerate(files)]
        return made + over_ceiling_textures(self.work)

    def test_damaged_files_fail_naming_the_file_and_write_nothing(self):
        for what, path in self.damaged_files():
            with self.subTest(what):
                output = self.path("old.png")
                self.write("old.png", b"the previous thumbnail")
                made = self.run_program("-s", 128, path, output)
                self.assertEqual(made.returncode, 1, made.stderr)
                self.assertIn(path, made.stderr)
                with open(output, "rb") as old:
                    self.assertEqual(old.read(), b"the previous thumbnail")
                self.assertEqual(sorted(n for n in os.listdir(self.work) if n.startswith(".")), [])

    def test_the_fuzz_corpus_gives_a_thumbnail_or_a_failure(self):
        corpus = os.path.join(source_dir, "fuzz")
        inputs = [os.path.join(corpus, "corpus", kind, name) for kind in ("zit", "pic")
                  for name in os.listdir(os.path.join(corpus, "corpus", kind))]
        inputs += [os.path.join(corpus, "regressions", name) for name in os.listdir(os.path.join(corpus, "regressions"))
                   if name.endswith((".zit", ".pic"))]
        for path in sorted(inputs):
            with self.subTest(os.path.basename(path)):
                made = self.run_program("-s", 48, path, self.path("t.png"))
                self.assertIn(made.returncode, (0, 1), made.stderr)
                if made.returncode == 0:
                    with Image.open(self.path("t.png")) as png:
                        self.assertLessEqual(max(png.size), 48)
                        png.load()
                    os.remove(self.path("t.png"))


class CommandLine(Work):
    def test_command_lines_that_cannot_run(self):
        texture = self.write("t.zit", zit_file(RGB888, 2, 2, [bytes(12)]))
        cases = [
            ("no output", ["-s", "32", texture]),
            ("a size of 0", ["-s", "0", texture, self.path("o.png")]),
            ("a size that is no number", ["-s", "big", texture, self.path("o.png")]),
            ("a URI of another scheme", ["http://example.org/t.zit", self.path("o.png")]),
            ("a URI of another host", ["file://elsewhere/t.zit", self.path("o.png")]),
            ("a malformed escape", ["file://" + texture + "%4", self.path("o.png")]),
            ("an escaped NUL", ["file://" + texture + "%00", self.path("o.png")]),
            ("the input as the output", ["-s", "32", texture, texture]),
        ]
        for what, args in cases:
            with self.subTest(what):
                made = self.run_program(*args)
                self.assertEqual(made.returncode, 2, made.stderr)
                self.assertTrue(made.stderr.startswith("kobran-desmol-thumbnailer: "), made.stderr)
                self.assertFalse(os.path.exists(self.path("o.png")))
        with open(texture, "rb") as kept:
            self.assertEqual(len(kept.read()), 16 + 12)

    def test_uri_forms_of_one_file(self):
        texture = self.write("a b#c.zit", zit_file(RGB888, 2, 2, [bytes(12)]))
        quoted = urllib.parse.quote(texture)
        # The scheme and the host in any case; the path as it is.
        for uri in ["file://" + quoted, "file://localhost" + quoted, "FILE://LocalHost" + quoted, "file:" + quoted]:
            with self.subTest(uri):
                made, _ = self.thumbnail(uri, 8)
                self.assertEqual(made.size, (2, 2))

    def test_help_and_version(self):
        for option, expected in (("--help", "-s,--size"), ("--version", "kobran-desmol-thumbnailer ")):
            with self.subTest(option):
                made = self.run_program(option)
                self.assertEqual(made.returncode, 0)
                self.assertIn(expected, made.stdout)


class Output(Work):
    def read_through_held_handle(self, contents):
        """What a caller that made the output with `contents` and holds it open reads after a
        thumbnail was written there, and the output's path."""
        output = self.write("output.png", contents)
        with open(output, "rb") as held:
            made = self.run_program("-s", 16, os.path.join(samples, "tile-rgb565.zit"), output)
            self.assertEqual(made.returncode, 0, made.stderr)
            return held.read(), output

    def test_an_empty_file_the_caller_holds_is_filled_in_place(self):
        # A thumbnail service (XFCE's tumbler) makes the file and reads it through its own handle.
        read, _ = self.read_through_held_handle(b"")
        self.assertEqual(read[:8], b"\x89PNG\r\n\x1a\n")

    def test_a_file_with_contents_is_replaced_whole(self):
        read, output = self.read_through_held_handle(b"the previous thumbnail")
        self.assertEqual(read, b"the previous thumbnail")
        with Image.open(output) as png:
            self.assertEqual(png.size, (16, 16))


def sandbox_works():
    """Whether bubblewrap can make its namespaces here (a container may forbid them)."""
    return shutil.which("bwrap") is not None and subprocess.run(
        ["bwrap", "--ro-bind", "/", "/", "--unshare-all", "true"], capture_output=True).returncode == 0


@unittest.skipIf(sanitized, "a sanitizer's runtime needs /proc")
@unittest.skipUnless(sandbox_works(), "bubblewrap is not installed or cannot make namespaces here")
class Sandbox(Work):
    def test_runs_with_nothing_but_usr_and_its_two_files(self):
        # No /etc, /proc, /dev or home: only /usr (with the links into it that a merged /usr
        # system has), the program, the input and the folder of the output.
        shutil.copy(os.path.join(samples, "tile-argb4444-mipmaps.zit"), self.path("in"))
        os.mkdir(self.path("out"))
        command = ["bwrap", "--unshare-all", "--die-with-parent", "--clearenv", "--ro-bind", "/usr", "/usr"]
        for link in ("bin", "lib", "lib64", "sbin"):
            if os.path.islink("/" + link):
                command += ["--symlink", os.readlink("/" + link), "/" + link]
        command += ["--ro-bind", program, "/opt/thumbnailer", "--ro-bind", self.path("in"), "/input/in",
                    "--bind", self.path("out"), "/output", "/opt/thumbnailer", "-s", "16", "file:///input/in",
                    "/output/t.png"]
        made = subprocess.run(command, capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(os.listdir(self.path("out")), ["t.png"])
        with Image.open(self.path("out/t.png")) as png:
            self.assertEqual(png.size, (16, 16))


if __name__ == "__main__":
    unittest.main(verbosity=2)
