#!/usr/bin/python3
# The desktop's own thumbnail services against the installed package that carries the
# thumbnailer (kobran-desmol), with no gdk-pixbuf loader of ours installed, so that nothing but
# our program can have made a thumbnail:
#   - GNOME's thumbnail factory (GnomeDesktop.DesktopThumbnailFactory), which runs the
#     thumbnailer inside bubblewrap with only /usr visible and a seccomp filter;
#   - XFCE's tumbler, started by D-Bus activation in a private session bus (dbus-run-session).
# Every sample, with and without its extension, gets the thumbnail the installed program makes
# of it; damaged files are recorded as failures. The thumbnail cache is a private HOME's.
# scripts/check-package runs it as root, with the package installed.
#
# usage: thumbnail_services.py SOURCE_DIR
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

source_dir = sys.argv[1]
del sys.argv[1:]
work = tempfile.mkdtemp(prefix="thumbnail-services-")
# Before GLib reads them: thumbnails and failures go to the private cache.
home = os.path.join(work, "home")
os.makedirs(home)
os.environ.update(HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"))
for name in ("XDG_DATA_HOME", "XDG_DATA_DIRS", "GDK_PIXBUF_MODULE_FILE", "DBUS_SESSION_BUS_ADDRESS"):
    os.environ.pop(name, None)

import gi  # noqa: E402

gi.require_version("GnomeDesktop", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib, GnomeDesktop  # noqa: E402
from PIL import Image  # noqa: E402

sys.path.insert(0, os.path.join(source_dir, "fixtures"))
from desktop_fixtures import no_codec_texture, pic_file, zit_file  # noqa: E402

PROGRAM = "/usr/bin/kobran-desmol-thumbnailer"
NORMAL = 128  # the size of the "normal" thumbnails both services ask for


def make_files():
    """(path, what) of every sample, with and without its extension, and of damaged files."""
    samples = os.path.join(source_dir, "samples")
    folder = os.path.join(work, "pictures")
    os.makedirs(folder)
    good = []
    for name in sorted(os.listdir(samples)):
        if name.endswith((".zit", ".pic")):
            # Without the extension, the type only in the name's end: "rle-rgb-pic".
            for copy in (name, name[:-4] + "-" + name[-3:]):
                shutil.copy(os.path.join(samples, name), os.path.join(folder, copy))
                good.append(os.path.join(folder, copy))
    damaged = {
        "cut.zit": zit_file(0x1803, 64, 64, [])[:9],
        "cut.pic": pic_file(64, 64, [(0, 0xE0)], b"")[:40],
        "no-codec.zit": no_codec_texture(),
        "no-pixels.zit": zit_file(0x1803, 0, 64, []),
    }
    for name, data in damaged.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    return good, [os.path.join(folder, name) for name in damaged]


GOOD, DAMAGED = make_files()


def uri_of(path):
    return Gio.File.new_for_path(path).get_uri()


def content_type(path):
    """The type a file manager gives the file: by its name, or by its bytes without one."""
    info = Gio.File.new_for_path(path).query_info("standard::content-type", Gio.FileQueryInfoFlags.NONE, None)
    return info.get_content_type()


def rgba(path):
    with Image.open(path) as png:
        return png.size, list(png.convert("RGBA").getdata())


def direct_thumbnail(path):
    """The thumbnail the installed program makes of the file when run by hand."""
    out = os.path.join(work, "direct.png")
    subprocess.run([PROGRAM, "-s", str(NORMAL), path, out], check=True)
    return rgba(out)


class Installation(unittest.TestCase):
    def test_no_gdk_pixbuf_loader_of_ours_is_installed(self):
        status = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "kobran-desmol-gdk-pixbuf"],
                                capture_output=True, text=True).stdout
        self.assertNotIn("installed", status.replace("not-installed", ""))
        names = {format.get_name() for format in GdkPixbuf.Pixbuf.get_formats()}
        self.assertFalse(names & {"zit", "pic"}, "a gdk-pixbuf loader reads the types")

    def test_every_file_has_its_type(self):
        for path in GOOD + DAMAGED:
            with self.subTest(os.path.basename(path)):
                expected = "image/x-pic" if path.endswith("pic") else "image/x-zit"
                self.assertEqual(content_type(path), expected)


class GnomeFactory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)

    def generate(self, path):
        uri = uri_of(path)
        mtime = int(os.stat(path).st_mtime)
        self.assertTrue(self.factory.can_thumbnail(uri, content_type(path), mtime))
        return uri, mtime, self.factory.generate_thumbnail(uri, content_type(path), None)

    def test_every_sample_gets_the_programs_thumbnail(self):
        for path in GOOD:
            with self.subTest(os.path.basename(path)):
                uri, mtime, pixbuf = self.generate(path)
                self.assertTrue(self.factory.save_thumbnail(pixbuf, uri, mtime, None))
                saved = self.factory.lookup(uri, mtime)
                self.assertIsNotNone(saved, "no thumbnail in the cache")
                self.assertEqual(rgba(saved), direct_thumbnail(path))

    def test_damaged_files_are_recorded_as_failures(self):
        for path in DAMAGED:
            with self.subTest(os.path.basename(path)):
                with self.assertRaises(GLib.Error):
                    self.generate(path)
                uri = uri_of(path)
                mtime = int(os.stat(path).st_mtime)
                self.assertTrue(self.factory.create_failed_thumbnail(uri, mtime, None))
                self.assertTrue(self.factory.has_valid_failed_thumbnail(uri, mtime))
                self.assertIsNone(self.factory.lookup(uri, mtime))
                # A failure of the program's own, not a crash.
                made = subprocess.run([PROGRAM, "-s", str(NORMAL), path, os.path.join(work, "x.png")],
                                      capture_output=True, text=True)
                self.assertEqual(made.returncode, 1, made.stderr)


class Tumbler(unittest.TestCase):
    BUS = "org.freedesktop.thumbnails.Thumbnailer1"
    OBJECT = "/org/freedesktop/thumbnails/Thumbnailer1"

    @classmethod
    def setUpClass(cls):
        # A private session bus, which starts tumblerd by D-Bus activation when first asked.
        cls.session = subprocess.Popen(["dbus-run-session", "--", "sh", "-c",
                                        'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat'],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        address = cls.session.stdout.readline().strip()
        cls.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        cls.proxy = Gio.DBusProxy.new_sync(cls.bus, Gio.DBusProxyFlags.NONE, None, cls.BUS, cls.OBJECT,
                                           cls.BUS, None)
        cls.ready, cls.failed = cls.queue(GOOD + DAMAGED)

    @classmethod
    def tearDownClass(cls):
        cls.bus.close_sync(None)
        cls.session.stdin.close()  # the shell's cat ends, and the session with it
        cls.session.wait(timeout=60)

    @classmethod
    def queue(cls, paths):
        """The URIs tumbler made thumbnails of and those it reported failed."""
        ready, failed = set(), set()
        loop = GLib.MainLoop()

        def on_signal(proxy, sender, signal, parameters):
            if signal == "Ready":
                ready.update(parameters[1])
            elif signal == "Error":
                failed.update(parameters[1])
            elif signal == "Finished":
                loop.quit()

        cls.proxy.connect("g-signal", on_signal)
        uris = [uri_of(path) for path in paths]
        types = [content_type(path) for path in paths]
        cls.proxy.call_sync("Queue", GLib.Variant("(asasssu)", (uris, types, "normal", "default", 0)),
                            Gio.DBusCallFlags.NONE, 120000, None)
        GLib.timeout_add_seconds(120, loop.quit)
        loop.run()
        return ready, failed

    def test_both_types_are_listed(self):
        schemes, types = self.proxy.call_sync("GetSupported", None, Gio.DBusCallFlags.NONE, 60000, None).unpack()
        listed = {(scheme, kind) for scheme, kind in zip(schemes, types)}
        self.assertLessEqual({("file", "image/x-zit"), ("file", "image/x-pic")}, listed)

    def test_every_sample_gets_the_programs_thumbnail(self):
        cache = os.path.join(home, ".cache", "thumbnails", "normal")
        for path in GOOD:
            with self.subTest(os.path.basename(path)):
                uri = uri_of(path)
                self.assertIn(uri, self.ready)
                saved = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
                self.assertEqual(rgba(saved), direct_thumbnail(path))

    def test_damaged_files_are_reported_failed(self):
        for path in DAMAGED:
            with self.subTest(os.path.basename(path)):
                self.assertIn(uri_of(path), self.failed)
                self.assertNotIn(uri_of(path), self.ready)


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(work, True)
