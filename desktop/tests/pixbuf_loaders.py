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
# usage: pixbuf_loaders.py QUERY_LOADERS BIN_DIR SOURCE_DIR
import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile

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
# Set before gdk-pixbuf reads it, on its first use below. A warning or critical from GLib
# (a loader failing without an error, a pixbuf of no size) aborts the test.
os.environ["GDK_PIXBUF_MODULE_FILE"] = cache
os.environ["G_DEBUG"] = "fatal-warnings"

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402
# The hand-made files and readings both desktop tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))
from desktop_fixtures import (bitmap_rgb, bytes_read, cut_chain_texture, four_bit_alpha_textures,  # noqa: E402
                              no_codec_texture, over_ceiling_textures, pic_file, zit_file)

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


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


samples = sorted(f for f in os.listdir(os.path.join(source_dir, "samples")) if f.endswith((".zit", ".pic")))
bitmaps = os.path.join(work, "bitmaps")
# spihost runs without a sanitizer runtime preloaded into this Python (it links its own).
subprocess.run([os.path.join(bin_dir, "spihost"), "convert", "--plugin", os.path.join(bin_dir, "KOBRAN.spi"),
                "--plugin", os.path.join(bin_dir, "DESMOL.spi"), "-o", bitmaps] +
               [os.path.join(source_dir, "samples", f) for f in samples], check=True, stdout=subprocess.DEVNULL,
               env={key: value for key, value in os.environ.items() if key != "LD_PRELOAD"})

for name in samples:
    kind = name[-3:]
    data = open(os.path.join(source_dir, "samples", name), "rb").read()
    width, height, expected = bitmap_rgb(os.path.join(bitmaps, name + ".bmp"))
    whole = load(kind, data)
    if isinstance(whole, GLib.Error):
        fail("%s: %s" % (name, whole.message))
        continue
    if (whole.get_width(), whole.get_height()) != (width, height):
        fail("%s: %d x %d, the plug-in's bitmap %d x %d" % (name, whole.get_width(), whole.get_height(), width, height))
        continue
    if whole.get_has_alpha() != carries_alpha(name):
        fail("%s: alpha channel %s" % (name, whole.get_has_alpha()))
    rows = pixbuf_rows(whole)
    if [[p[:3] for p in row] for row in rows] != expected:
        fail("%s: colours differ from the plug-in's bitmap" % name)
    if "argb1555" in name and any(p[3] not in (0, 255) for row in rows for p in row):
        fail("%s: ARGB1555 alpha other than 0 and 255" % name)
    # Direct ARGB8888: every pixel's alpha is the byte the file stores.
    if name == "tile-argb8888.zit":
        stored = [[data[16 + 4 * (y * width + x) + 3] for x in range(width)] for y in range(height)]
        if [[p[3] for p in row] for row in rows] != stored:
            fail("%s: alpha differs from the stored alpha" % name)
    # gdk-pixbuf's file functions, the loader chosen by the guessed type (with the extension,
    # and for a copy without one by the magic alone).
    path = os.path.join(source_dir, "samples", name)
    bare = os.path.join(work, "bare-" + name[:-4])
    shutil.copy(path, bare)
    for source in (path, bare):
        try:
            from_file = GdkPixbuf.Pixbuf.new_from_file(source)
            at_scale = GdkPixbuf.Pixbuf.new_from_file_at_scale(source, 16, 16, True)
            info = GdkPixbuf.Pixbuf.get_file_info(source)
        except GLib.Error as error:
            fail("%s: %s" % (source, error.message))
            continue
        if from_file.get_pixels() != whole.get_pixels() or from_file.get_has_alpha() != whole.get_has_alpha():
            fail("%s: new_from_file differs from the loader's picture" % source)
        if max(at_scale.get_width(), at_scale.get_height()) != 16:
            fail("%s: new_from_file_at_scale gave %d x %d" % (source, at_scale.get_width(), at_scale.get_height()))
        if info[0] is None or info[0].get_name() != kind or info[1:] != (width, height):
            fail("%s: get_file_info told %r" % (source, info))
    # The desktop's thumbnailer: a PNG 128 pixels on its longer side.
    thumbnail = os.path.join(work, name + ".png")
    subprocess.run(["gdk-pixbuf-thumbnailer", "-s", "128", path, thumbnail])
    png = open(thumbnail, "rb").read() if os.path.exists(thumbnail) else b""
    if png[:8] != b"\x89PNG\r\n\x1a\n" or max(struct.unpack_from(">II", png, 16)) != 128:
        fail("%s: gdk-pixbuf-thumbnailer -s 128 gave no 128-pixel PNG" % name)
    chunked = load(kind, data, chunk=7)
    if isinstance(chunked, GLib.Error) or chunked.get_pixels() != whole.get_pixels():
        fail("%s: fed in 7-byte chunks, a different picture" % name)
    scaled = load(kind, data, size=(max(width // 2, 1), max(height // 2, 1)))
    if isinstance(scaled, GLib.Error) or (scaled.get_width(), scaled.get_height()) != (max(width // 2, 1),
                                                                                       max(height // 2, 1)):
        fail("%s: the scaled load" % name)
    # A caller that asks for 0 x 0 pixels (as gdk_pixbuf_get_file_info does) learns the size only.
    seen = []
    loader = GdkPixbuf.PixbufLoader.new_with_type(kind)
    loader.connect("size-prepared", lambda it, w, h: (seen.append((w, h)), it.set_size(0, 0)))
    loader.write(data)
    if not loader.close() or seen != [(width, height)] or loader.get_pixbuf() is not None:
        fail("%s: the size-only load told %r" % (name, seen))

# A 4-bit alpha field is shown widened: an opaque ARGB4444 texel is opaque, not 94 % opaque.
for what, data, shown in four_bit_alpha_textures():
    result = load("zit", data)
    if isinstance(result, GLib.Error) or [p[3] for p in pixbuf_rows(result)[0]] != shown:
        fail("%s: alpha %r instead of %r" % (what, result if isinstance(result, GLib.Error) else
                                            [p[3] for p in pixbuf_rows(result)[0]], shown))

# A file that does not load is an error with a message, never a pixbuf.
# 8192 x 8192 ARGB8888 costs a pixbuf of 256 MiB, which 16 bytes cannot stand for; a picture
# costing 64 MiB or less would load, black.
tiny = struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 8192, 8192, 0)
CORRUPT = GdkPixbuf.PixbufError.CORRUPT_IMAGE
UNKNOWN = GdkPixbuf.PixbufError.UNKNOWN_TYPE
for kind, data, code, what in [
        ("zit", b"", UNKNOWN, "no bytes"),
        ("zit", b"ZT\x84", CORRUPT, "a header cut short"),
        ("zit", tiny, CORRUPT, "a 16-byte file announcing 8192 x 8192 pixels"),
        ("zit", struct.pack("<HHHHHHI", 0x545A, 0x2084, 0, 0, 0, 5, 0), CORRUPT, "a texture 0 pixels wide"),
        ("pic", b"\x53\x80\xf6\x34" + bytes(60), CORRUPT, "a PIC header cut short"),
        ("pic", b"GIF89a" + bytes(200), UNKNOWN, "another kind of file")]:
    result = load(kind, data)
    if not isinstance(result, GLib.Error) or result.code != code or not result.message:
        fail("%s: %r instead of error %s" % (what, result, code))

# Cut samples and the fuzz seeds: an error or a picture of the size announced, nothing else.
hostile = []
for name in samples:
    data = open(os.path.join(source_dir, "samples", name), "rb").read()
    hostile += [(name[-3:], data[:len(data) * cut // 16]) for cut in range(16)]
for kind in ("zit", "pic"):
    folder = os.path.join(source_dir, "fuzz", "corpus", kind)
    hostile += [(kind, open(os.path.join(folder, f), "rb").read()) for f in sorted(os.listdir(folder))]
for kind, data in hostile:
    for other in ("zit", "pic"):
        result = load(other, data, chunk=5)
        if not isinstance(result, (GLib.Error, GdkPixbuf.Pixbuf)):
            fail("%s loader on %d bytes: %r" % (other, len(data), result))


def write_file(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


# Rows arrive as their bytes do: half the file in, half the rows are signalled, before the end.
for kind, data, before_rows in [
        ("zit", zit_file(0x1803, 256, 256, [bytes(range(256)) * 3 * 256]), 16),
        ("pic", pic_file(256, 256, [(0, 0xE0)], bytes(range(256)) * 3 * 256), 108)]:
    bands = []
    loader = GdkPixbuf.PixbufLoader.new_with_type(kind)
    loader.connect("area-updated", lambda it, x, y, w, h: bands.append((y, h)))
    half = before_rows + 256 * 3 * 128
    for at in range(0, half, 4096):
        loader.write(data[at:min(at + 4096, half)])
    at_half = sum(h for _, h in bands)
    loader.write(data[half:])
    loader.close()
    if at_half != 128 or sum(h for _, h in bands) != 256:
        fail("%s: %d rows signalled with half the file in, %d in all" % (kind, at_half, sum(h for _, h in bands)))


# The size is known from the header: gdk_pixbuf_get_file_info reads as much of a 2048 x 2048
# file as of a 64 x 64 one.
for kind, make in [
        ("zit", lambda side: zit_file(0x1803, side, side, [bytes(3 * side * side)])),
        ("pic", lambda side: pic_file(side, side, [(0, 0xE0)], bytes(3 * side * side)))]:
    read = {}
    for side in (64, 2048):
        path = write_file("info-%d.%s" % (side, kind), make(side))
        read[side] = bytes_read(lambda: GdkPixbuf.Pixbuf.get_file_info(path))
        if GdkPixbuf.Pixbuf.get_file_info(path)[1:] != (side, side):
            fail("%s: get_file_info of %d x %d told %r" % (kind, side, side, GdkPixbuf.Pixbuf.get_file_info(path)))
    if read[2048] - read[64] > 64 * 1024:
        fail("%s: get_file_info read %d bytes of a 2048 x 2048 file, %d of a 64 x 64 one" % (kind, read[2048], read[64]))

# A thumbnail of a texture with a mipmap chain is made from the chain's level of its size: here
# level 0 is red and the chain blue, which no scaling of level 0 could give.
side = 512
blue, red = b"\xff\x00\x00", b"\x00\x00\xff"  # as stored: blue, green, red
chain = [(blue if level else red) * ((side >> level) ** 2) for level in range(10)]
path = write_file("chain.zit", zit_file(0x1803, side, side, chain, flags=1))
thumbnail = os.path.join(work, "chain.png")
subprocess.run(["gdk-pixbuf-thumbnailer", "-s", "128", path, thumbnail], check=False)
try:
    made = GdkPixbuf.Pixbuf.new_from_file(thumbnail)
    if made.get_width() != 128 or pixbuf_rows(made)[64][64][:3] != (0, 0, 255):
        fail("the thumbnail of a texture with a chain is not its 128-pixel level")
except GLib.Error as error:
    fail("the thumbnail of a texture with a chain: %s" % error.message)

# A texture whose chain the file cuts short: the thumbnail and a scaled load are level 0 (red)
# where the level does not come, never a blank picture; where it does, the level (blue).
for levels, colour in [(1, (255, 0, 0)), (2, (255, 0, 0)), (3, (0, 0, 255))]:
    path = write_file("cut-%d.zit" % levels, cut_chain_texture(levels))
    thumbnail = os.path.join(work, "cut.png")
    subprocess.run(["gdk-pixbuf-thumbnailer", "-s", "128", path, thumbnail], check=False)
    try:
        shown = [GdkPixbuf.Pixbuf.new_from_file(thumbnail),
                 GdkPixbuf.Pixbuf.new_from_file_at_scale(path, 128, 128, True),
                 load("zit", open(path, "rb").read(), chunk=65536, size=(128, 128))]
        if any(pixbuf_rows(p)[64][64][:3] != colour for p in shown):
            fail("a texture holding %d levels of its chain: %r, not %r at the centre" %
                 (levels, [pixbuf_rows(p)[64][64] for p in shown], colour))
    except GLib.Error as error:
        fail("a texture holding %d levels of its chain: %s" % (levels, error.message))
    os.remove(thumbnail)

# Over the ceiling of every host, refused at the header: the thumbnailer fails at once and the
# file's zeros are not read. A code no codec reads is an error, never an invisible picture.
for what, path in over_ceiling_textures(work):
    result = []
    read = bytes_read(lambda: result.append(load("zit", open(path, "rb").read(64))))
    if not isinstance(result[0], GLib.Error) or result[0].code != GdkPixbuf.PixbufError.INSUFFICIENT_MEMORY or \
            "16384 x 16384" not in result[0].message:
        fail("%s: %r instead of the ceiling's refusal" % (what, result[0]))
    try:
        read = bytes_read(lambda: GdkPixbuf.Pixbuf.new_from_file(path))
        fail("%s: new_from_file made a picture" % what)
    except GLib.Error:
        pass
    if read > 1 << 20:
        fail("%s: %d bytes read before the refusal" % (what, read))
    status = subprocess.run(["gdk-pixbuf-thumbnailer", "-s", "128", path, os.path.join(work, "zeros.png")]).returncode
    if status == 0:
        fail("%s: gdk-pixbuf-thumbnailer made a thumbnail" % what)
    os.remove(path)
result = load("zit", no_codec_texture())
if not isinstance(result, GLib.Error) or result.message != "unsupported pixel format 0x1234":
    fail("a texture of format 0x1234: %r" % result)

# gdk-pixbuf's load of a FILE reads no further than the bytes the header describes.
path = write_file("described.zit", zit_file(0x1803, 64, 64, [bytes(3 * 64 * 64)]))
os.truncate(path, 16 + 3 * 64 * 64 + (512 << 20))
if bytes_read(lambda: GdkPixbuf.Pixbuf.new_from_file(path)) > 1 << 20:
    fail("new_from_file of a texture followed by 512 MiB read past the texture")
os.remove(path)

# A picture whose pixbuf costs over 64 MiB loads once the file has shown that it could stand
# for it (a sixteenth of a texture's pixel data), its bytes held until then; a byte less is
# refused. 8192 x 2800 RGB888 is a pixbuf of 66 MiB and 4300800 bytes of pixels stand for it.
for held, loads in [(4300800, True), (4300799, False)]:
    result = load("zit", zit_file(0x1803, 8192, 2800, [b"\x30\x20\x10" * (held // 3) + bytes(held % 3)]),
                  chunk=65536)
    if not loads:
        if not isinstance(result, GLib.Error) or result.code != CORRUPT:
            fail("8192 x 2800 from %d bytes: %r instead of a refusal" % (held, result))
        continue
    if isinstance(result, GLib.Error):
        fail("8192 x 2800 from %d bytes: %s" % (held, result.message))
        continue
    pixels, stride = result.get_pixels(), result.get_rowstride()
    if pixels[:3] != b"\x10\x20\x30" or pixels[2799 * stride:2799 * stride + 3] != bytes(3):
        fail("8192 x 2800 from %d bytes: not the file's colour at the top, black at the bottom" % held)

# A flat picture of long runs costs little whatever its width: 16384 x 64 in 492 bytes.
flat = pic_file(16384, 64, [(2, 0xE0)], b"\x80\x40\x00\x10\x20\x30" * 64)
result = load("pic", flat)
if isinstance(result, GLib.Error) or (result.get_width(), result.get_height()) != (16384, 64) or \
        pixbuf_rows(result)[63][16383] != (0x10, 0x20, 0x30):
    fail("a flat 16384 x 64 PIC: %r" % result)

# Text that begins "ZT" is text; a texture is a texture by its first bytes alone.
for text in (b"ZTE handset, user's guide\n", b"ZT,1,2\n3,4,5\n"):
    guessed = Gio.content_type_guess(None, text)[0]
    if guessed != "text/plain":
        fail("%r is guessed as %s" % (text, guessed))
for name in samples:
    if name.endswith(".zit"):
        guessed = Gio.content_type_guess(None, open(os.path.join(source_dir, "samples", name), "rb").read())[0]
        if guessed != "image/x-zit":
            fail("%s without its name is guessed as %s" % (name, guessed))

# Junk after the picture is read and dropped: the thumbnailer of a 64 x 64 picture followed by
# 512 MiB (a sparse file) peaks far below what holding the file would cost. GNU time measures
# it: a child of this Python would start from Python's own peak. A sanitizer's own memory is
# not the loader's, so that build leaves the measure out.
if "LD_PRELOAD" not in os.environ:
    for kind, data in [("zit", zit_file(0x1803, 64, 64, [bytes(3 * 64 * 64)])),
                       ("pic", pic_file(64, 64, [(0, 0xE0)], bytes(3 * 64 * 64)))]:
        path = write_file("padded." + kind, data)
        os.truncate(path, len(data) + (512 << 20))
        peak_file = os.path.join(work, "peak")
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file, "gdk-pixbuf-thumbnailer", "-s",
                                 "128", path, os.path.join(work, "padded.png")]).returncode
        peak = int(open(peak_file).read().split()[-1]) * 1024
        if status != 0 or peak > 64 << 20:
            fail("%s padded with 512 MiB: status %d, peak %.1f MiB" % (kind, status, peak / 2**20))
        os.remove(path)

print("pixbuf loaders: %d samples, %d hostile files, %d failures" % (len(samples), len(hostile), len(failures)))
sys.exit(1 if failures else 0)
