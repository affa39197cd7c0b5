"""The Pillow plugin under Debian's Pillow: every sample opens with the tool's pixels and page
count, every write mode round-trips (the colour engine's to the tool's file for the same pixels,
read back as the engine's result), the engine's options are the tool's, bad options raise
ValueError and write nothing, progress is told and may stop, save_all writes a multi-page file
(in a mode, every page in it), bad files raise Pillow's usual errors, and memory stays with the
picture's size.

Run by CTest (python/CMakeLists.txt) with ILBM_TOOL (the ilbm tool), ILBM_LIBRARY (libilbm.so),
ILBM_SAMPLES (the repository's own samples), ILBM_REAL_SAMPLES (the shared real samples,
skipped where absent) and ILBM_TEST_TMP (a scratch folder).
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from PIL import Image, ImageSequence, UnidentifiedImageError

import ilbm
import ilbm.pillow  # noqa: F401  (registers the format)

TOOL = os.environ.get("ILBM_TOOL", "ilbm")
SCRATCH = os.environ.get("ILBM_TEST_TMP") or tempfile.gettempdir()
SANITIZED = bool(os.environ.get("ILBM_SANITIZED"))


def sample_files():
    files = []
    for folder in (os.environ.get("ILBM_SAMPLES"), os.environ.get("ILBM_REAL_SAMPLES")):
        if folder and os.path.isdir(folder):
            files += sorted(os.path.join(folder, name) for name in os.listdir(folder)
                            if os.path.isfile(os.path.join(folder, name)))
    return files


def tool(*arguments):
    return subprocess.run([TOOL, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def read_pam(path):
    """A PAM of the tool's as (width, height, RGBA bytes)."""
    with open(path, "rb") as stream:
        header = {}
        while True:
            line = stream.readline().decode().strip()
            if line == "ENDHDR":
                break
            parts = line.split()
            if len(parts) == 2:
                header[parts[0]] = parts[1]
        width, height, depth = int(header["WIDTH"]), int(header["HEIGHT"]), int(header["DEPTH"])
        data = stream.read(width * height * depth)
    if depth == 4:
        return width, height, data
    rgba = bytearray()
    for i in range(0, len(data), 3):
        rgba += data[i:i + 3] + b"\xff"
    return width, height, bytes(rgba)


def rgba_of(image):
    """RGBA pixels, transparent ones with their colour as the tool keeps it."""
    return image.convert("RGBA").tobytes()


def chunk(identifier, data):
    return identifier + struct.pack(">I", len(data)) + data + (b"\0" if len(data) & 1 else b"")


def form(*chunks):
    body = b"ILBM" + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def bmhd(width, height, planes, compression=1, masking=0, aspect=(1, 1)):
    return chunk(b"BMHD", struct.pack(">HHhhBBBBHBBHH", width, height, 0, 0, planes, masking,
                                      compression, 0, 0, aspect[0], aspect[1], width, height))


def zero_rows(width, height, planes):
    """ByteRun1 image data of zero pixels: runs of 128 zero bytes, then the rest."""
    row_bytes = (width + 15) // 16 * 2
    row = b""
    left = row_bytes
    while left > 0:
        run = min(left, 128)
        row += bytes([257 - run, 0]) if run > 1 else b"\0\0"
        left -= run
    return row * (planes * height)


def same_rgba(expected, got, opaque_only=False):
    if not opaque_only:
        return expected == got
    for i in range(0, len(expected), 4):
        if expected[i + 3] != 0 and expected[i:i + 4] != got[i:i + 4]:
            return False
    return True


# The words a child Python prints after it has run `body` on the bytes `data`, read from its
# standard input as `data`, with Pillow and the plugin imported and the peak resident memory so
# far in `before`: memory measured apart from this process's.
def child_words(testcase, body, data):
    script = ("import io, resource, sys\n"
              "from PIL import Image\n"
              "import ilbm.pillow\n"
              "data = sys.stdin.buffer.read()\n"
              "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n" + body)
    child = subprocess.run([sys.executable, "-c", script], input=data,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=os.environ)
    testcase.assertEqual(child.returncode, 0, child.stderr.decode())
    return child.stdout.decode().split()


class SamplesOpen(unittest.TestCase):
    def test_every_sample_opens_with_the_tools_pixels_and_page_count(self):
        pages_compared = 0
        for path in sample_files():
            with self.subTest(sample=os.path.basename(path)):
                listing = tool("pages", path)
                if listing.returncode != 0:
                    with self.assertRaises((UnidentifiedImageError, OSError)):
                        with Image.open(path) as image:
                            image.load()
                    continue
                expected_pages = len(listing.stdout.splitlines())
                with Image.open(path) as image:
                    self.assertEqual(image.format, "ILBM")
                    self.assertEqual(image.n_frames, expected_pages)
                    for frame in range(image.n_frames):
                        image.seek(frame)
                        self.assertEqual(image.tell(), frame)
                        pam = os.path.join(SCRATCH, "pillow-page.pam")
                        if os.path.exists(pam):
                            os.remove(pam)
                        converted = tool("convert", path, "--page", str(frame + 1), pam)
                        if converted.returncode != 0:
                            with self.assertRaises(OSError):
                                image.load()
                            continue
                        width, height, expected = read_pam(pam)
                        self.assertEqual(image.size, (width, height))
                        described = image.info["ilbm"]
                        self.assertEqual(image.mode, "RGBA" if described.get("maskPlane") else
                                         "RGB" if described["delivered"] == "rgb" else "P")
                        if image.mode == "P":
                            self.assertEqual(image.info.get("transparency"),
                                             described.get("transparentColour"))
                        self.assertEqual(rgba_of(image), expected)
                        pages_compared += 1
        self.assertGreater(pages_compared, 3)

    def test_seek_past_the_last_page_is_eof(self):
        with Image.open(os.path.join(os.environ["ILBM_SAMPLES"], "pages.iff")) as image:
            self.assertEqual(image.n_frames, 3)
            self.assertTrue(image.is_animated)
            with self.assertRaises(EOFError):
                image.seek(3)
            self.assertEqual([frame.size for frame in ImageSequence.Iterator(image)],
                             [(64, 48), (96, 64), (32, 32)])

    def test_aspect_dpi_text_and_cycling_in_info(self):
        data = form(bmhd(16, 2, 2, aspect=(10, 11)),
                    chunk(b"CMAP", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])),
                    chunk(b"NAME", b"Sunset\0"), chunk(b"AUTH", b"Someone"),
                    chunk(b"CRNG", struct.pack(">hhhBB", 0, 16384, 1, 1, 3)),
                    chunk(b"BODY", zero_rows(16, 2, 2)))
        with Image.open(io.BytesIO(data)) as image:
            self.assertEqual(image.mode, "P")
            self.assertEqual(image.info["aspect"], (10, 11))
            self.assertAlmostEqual(image.info["dpi"][0], 79.2)
            self.assertEqual(image.info["dpi"][1], 72.0)
            self.assertEqual(image.info["text"], {"NAME": "Sunset", "AUTH": "Someone"})
            self.assertEqual(image.info["cycles"], [{"id": "CRNG", "low": 1, "high": 3,
                                                     "active": True, "reverse": False,
                                                     "rate": 60.0}])
            self.assertEqual(image.getpalette()[:12], [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])


class Saving(unittest.TestCase):
    def pictures(self):
        """A palette picture with a transparent entry, a picture of many colours, and one with
        alpha."""
        palette = Image.new("P", (20, 10))
        palette.putpalette([0, 0, 0, 250, 10, 10, 10, 250, 10, 10, 10, 250])
        for x in range(20):
            for y in range(10):
                palette.putpixel((x, y), (x + y) % 4)
        palette.info["transparency"] = 2
        colours = Image.new("RGB", (40, 30))
        colours.putdata([(x * 6, y * 8, (x * y) % 256) for y in range(30) for x in range(40)])
        alpha = Image.new("RGBA", (12, 12), (40, 80, 120, 255))
        for x in range(6):
            alpha.putpixel((x, x), (0, 0, 0, 0))
        return {"palette": palette, "colours": colours, "alpha": alpha}

    def tool_conversion(self, pictures, words):
        """The file `ilbm convert` writes from `pictures` (as PNG files; many appended, one page
        each) with `words`, and the engine's result for the first, the tool's --preview, as
        RGBA."""
        inputs = []
        for number, picture in enumerate(pictures):
            inputs.append(os.path.join(SCRATCH, "pillow-mode-in-%d.png" % number))
            picture.save(inputs[-1])
        out = os.path.join(SCRATCH, "pillow-mode-tool.iff")
        preview = os.path.join(SCRATCH, "pillow-mode-preview.ppm")
        for path in (out, preview):
            if os.path.exists(path):
                os.remove(path)
        append = ["--append"] if len(pictures) > 1 else []
        converted = tool("convert", *inputs, out, *append, *words, "--preview", preview)
        self.assertEqual(converted.returncode, 0, converted.stderr.decode())
        with open(out, "rb") as stream:
            data = stream.read()
        with Image.open(preview) as shown:
            return data, rgba_of(shown)

    def test_round_trip_of_every_mode(self):
        for mode, available in ilbm.modes().items():
            self.assertTrue(available, mode)
            mode = mode.replace("=N", "=16")
            engine = mode not in ("auto", "indexed", "rgb24")
            for name, picture in self.pictures().items():
                with self.subTest(mode=mode, picture=name):
                    out = io.BytesIO()
                    if mode == "indexed" and name == "colours":
                        with self.assertRaisesRegex(ValueError, "more than 256 colours"):
                            picture.save(out, format="ILBM", mode=mode)
                        continue
                    picture.save(out, format="ILBM", mode=mode)
                    if engine:
                        # The tool's file from the same pixels, read back as the engine's
                        # result: its pages have no transparency.
                        data, shown = self.tool_conversion([picture], ["--mode", mode])
                        self.assertEqual(out.getvalue(), data)
                        with Image.open(io.BytesIO(out.getvalue())) as back:
                            self.assertEqual(back.mode, "RGB" if mode[:3] in ("ham", "sha")
                                             else "P")
                            self.assertEqual(rgba_of(back), shown)
                            self.assertNotIn("transparency", back.info)
                        continue
                    with Image.open(io.BytesIO(out.getvalue())) as back:
                        # A 24-bit page has no transparent colour.
                        opaque = mode == "rgb24" or (mode == "auto" and name == "colours")
                        expected = rgba_of(picture)
                        if opaque:
                            expected = bytes(255 if i % 4 == 3 else v
                                             for i, v in enumerate(expected))
                        self.assertTrue(same_rgba(expected, rgba_of(back),
                                                  opaque_only=name == "alpha"))
                        if name == "palette" and mode != "rgb24":
                            self.assertEqual(back.mode, "P")
                            self.assertEqual(back.info["transparency"], 2)

    def test_the_colour_engines_options_are_the_tools(self):
        picture = self.pictures()["colours"]
        cases = [
            (dict(mode="ham6", palette=12, dither="none", effort="fast", resolution="lores",
                  interlace=False),
             ["--mode", "ham6", "--palette", "12", "--effort", "fast"]),
            (dict(mode="ham8", palette="24", resolution="hires", interlace=True),
             ["--mode", "ham8", "--resolution", "hires", "--interlace"]),
            (dict(mode="sham", effort="default", resolution="superhires"),
             ["--mode", "sham", "--resolution", "superhires"]),
            (dict(mode="ehb", dither="fs", interlace=True),
             ["--mode", "ehb", "--dither", "fs", "--interlace"]),
            (dict(mode="sham", effort="fast", interlace=True),
             ["--mode", "sham", "--effort", "fast", "--interlace"]),
            (dict(colours=8), ["--mode", "colours=8"]),
            (dict(mode="colors=40", palette=12, dither="ordered", effort="best"),
             ["--mode", "colours=40", "--palette", "12", "--dither", "ordered", "--effort",
              "best"]),
            (dict(mode="indexed", colours=100), ["--mode", "colours=100"]),
        ]
        for options, words in cases:
            with self.subTest(options=options):
                out = io.BytesIO()
                picture.save(out, format="ILBM", **options)
                data, shown = self.tool_conversion([picture], words)
                self.assertEqual(out.getvalue(), data)
                with Image.open(io.BytesIO(data)) as back:
                    self.assertEqual(rgba_of(back), shown)
        # The display mode written, as the tool's info tells it.
        out = io.BytesIO()
        picture.save(out, format="ILBM", mode="ham6", resolution="hires", interlace=True)
        with Image.open(io.BytesIO(out.getvalue())) as back:
            self.assertEqual(back.info["ilbm"]["modes"], ["HAM6", "hires", "interlace"])

    def test_bad_options_raise_value_error_and_write_nothing(self):
        picture = self.pictures()["colours"]
        cases = [
            (dict(mode="ham7"), "unknown ILBM mode"),
            (dict(mode="colours=1"), "colours takes 2 to 256"),
            (dict(mode="colours=257"), "colours takes 2 to 256"),
            (dict(colours=300), "colours takes 2 to 256"),
            (dict(mode="colours=16", colours=8), "disagree"),
            (dict(mode="ham6", colours=16), "colours goes with the indexed mode"),
            (dict(mode="ham6", palette=16), "palette takes 12 or 24"),
            (dict(mode="sham", palette=24), "sham takes palette 12 only"),
            (dict(mode="ham8", dither="fs"), "not dithered"),
            (dict(mode="ehb", dither="floyd"), "dither takes none, fs or ordered"),
            (dict(mode="ehb", effort="slow"), "effort takes fast, default or best"),
            (dict(mode="ham6", resolution="medium"), "resolution takes lores, hires"),
            (dict(mode="rgb24", dither="fs"), "go with the colour engine's modes"),
        ]
        path = os.path.join(SCRATCH, "pillow-refused.iff")
        for options, said in cases:
            with self.subTest(options=options):
                out = io.BytesIO()
                with self.assertRaisesRegex(ValueError, said):
                    picture.save(out, format="ILBM", **options)
                self.assertEqual(out.getvalue(), b"")
                if os.path.exists(path):
                    os.remove(path)
                with self.assertRaises(ValueError):
                    picture.save(path, **options)
                self.assertFalse(os.path.exists(path))

    def test_progress_is_told_and_may_stop_the_search(self):
        picture = self.pictures()["colours"]
        calls = []
        out = io.BytesIO()
        picture.save(out, format="ILBM", mode="ham6",
                     progress=lambda page, done: calls.append((page, done)))
        self.assertTrue(calls)
        self.assertEqual({page for page, _ in calls}, {1})
        self.assertEqual([done for _, done in calls], sorted(done for _, done in calls))
        self.assertTrue(all(0 <= done <= 1 for _, done in calls))
        out = io.BytesIO()
        with self.assertRaisesRegex(OSError, "stopped by the progress callback"):
            picture.save(out, format="ILBM", mode="sham", progress=lambda page, done: False)
        self.assertEqual(out.getvalue(), b"")

        def failing(page, done):
            raise KeyError("from the callback")

        with self.assertRaises(KeyError):
            ilbm.write([ilbm.Page(2, 2, "RGB", bytes(12))], mode="ham8", progress=failing)

    def test_save_to_a_file_by_its_extension(self):
        path = os.path.join(SCRATCH, "pillow-saved.iff")
        self.pictures()["colours"].save(path)
        with Image.open(path) as back:
            self.assertEqual(back.format, "ILBM")
            self.assertEqual(back.mode, "RGB")
            self.assertEqual(back.tobytes(), self.pictures()["colours"].tobytes())
        # The tool reads what Pillow wrote.
        self.assertEqual(tool("info", path).returncode, 0)

    def test_save_all_writes_a_multi_page_file(self):
        pictures = list(self.pictures().values())
        out = io.BytesIO()
        pictures[0].save(out, format="ILBM", save_all=True, append_images=pictures[1:])
        with Image.open(io.BytesIO(out.getvalue())) as back:
            self.assertEqual(back.n_frames, 3)
            self.assertTrue(back.info["ilbm"]["page"] == 1)
            for frame, picture in zip(ImageSequence.Iterator(back), pictures):
                self.assertEqual(frame.size, picture.size)
                self.assertTrue(same_rgba(rgba_of(picture), rgba_of(frame), opaque_only=True))
        self.assertEqual(ilbm.Reader(out.getvalue()).multi_page, True)

    def test_aspect_and_text_are_saved_from_the_options_or_the_images_info(self):
        from PIL import PngImagePlugin
        picture = self.pictures()["palette"]

        def saved(image, **options):
            out = io.BytesIO()
            image.save(out, format="ILBM", **options)
            return Image.open(io.BytesIO(out.getvalue()))

        # The save's own options: aspect as ILBM gives it, text by chunk or by PNG's key.
        with saved(picture, aspect=(10, 11),
                   text={"ANNO": "a comment", "Title": "Caf\xe9", "AUTH": "Jo\xebl \u20ac"}) as back:
            self.assertEqual(back.info["aspect"], (10, 11))
            self.assertEqual(back.info["text"]["ANNO"], "a comment")
            self.assertEqual(back.info["text"]["NAME"], "Caf\xe9")  # in Latin-1
            self.assertEqual(back.info["text"]["AUTH"], "Jo\xebl \u20ac")  # in UTF-8
        # dpi of the options: 79.2 across, 72 down is 10:11.
        with saved(picture, dpi=(79.2, 72)) as back:
            self.assertEqual(back.info["aspect"], (10, 11))
        # An ILBM page's own info goes back in as it came out.
        data = form(bmhd(16, 2, 2, aspect=(44, 52)),
                    chunk(b"CMAP", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])),
                    chunk(b"NAME", b"World Map"), chunk(b"(c) ", b"Electronic Arts"),
                    chunk(b"BODY", zero_rows(16, 2, 2)))
        with Image.open(io.BytesIO(data)) as page:
            with saved(page) as back:
                self.assertEqual(back.info["aspect"], (11, 13))
                self.assertEqual(back.info["text"], {"NAME": "World Map",
                                                     "(c) ": "Electronic Arts"})
        # A PNG as Pillow reads it: pHYs of no unit is pixels per unit across and down (11, 10
        # for a 10:11 pixel), in metres dpi; its text chunks by key.
        for phys, expected in (((11, 10, 0), (10, 11)), ((2835, 3118, 1), (11, 10))):
            info = PngImagePlugin.PngInfo()
            info.add_text("Comment", "from a PNG")
            info.add_itxt("Author", "\u20ac uro")
            info.add_text("Software", "not kept")
            png = io.BytesIO()
            picture.save(png, format="PNG", pnginfo=info)
            # Pillow writes no pHYs of its own info: it goes in after the header.
            data = struct.pack(">IIB", *phys)
            phys_chunk = (struct.pack(">I", len(data)) + b"pHYs" + data +
                          struct.pack(">I", zlib.crc32(b"pHYs" + data)))
            with_phys = png.getvalue()[:33] + phys_chunk + png.getvalue()[33:]
            with Image.open(io.BytesIO(with_phys)) as opened:
                with saved(opened) as back:
                    self.assertEqual(back.info["aspect"], expected)
                    self.assertEqual(back.info["text"]["ANNO"], "from a PNG")
                    self.assertEqual(back.info["text"]["AUTH"], "\u20ac uro")
                    self.assertNotIn("TEXT", back.info["text"])
        # A key a page has no chunk for, given to the save, is refused.
        with self.assertRaises(ValueError):
            saved(picture, text={"Software": "x"})

    def test_text_chunks_read_back_as_the_text_they_were_written_from(self):
        # Bytes as files hold them, read as the tool reads them; and every text written by
        # text_bytes reads back as itself.
        cases = [
            (b"plain", "plain"),
            (b"Caf\xe9 \xa9 Amiga", "Caf\xe9 \xa9 Amiga"),  # Latin-1, as Amiga programs wrote
            ("Jo\xebl \u20ac".encode("utf-8"), "Jo\xebl \u20ac"),
            (b"\xef\xbb\xbf" + "\xc3\xa9".encode("utf-8"), "\xc3\xa9"),  # behind the mark
            (b"\xc3\xa9", "\xc3\xa9"),  # printable Latin-1 stays Latin-1
            (b"one\r\ntwo\rthree\tfour", "one\ntwo\nthree four"),
            (b"cut\0padding", "cut"),
            (b"bell\x07 \x81", "bell? ?"),  # neither: replaced
        ]
        for data, text in cases:
            with self.subTest(data=data):
                self.assertEqual(ilbm.text_str(data), text)
        for text in ("plain", "Caf\xe9", "\u20ac uro", "\xc3\xa9", "\u65e5\u672c\u8a9e",
                     "\u0920", "a\nb"):  # U+0920's UTF-8 bytes all pass for Latin-1
            with self.subTest(text=text):
                self.assertEqual(ilbm.text_str(ilbm.text_bytes(text)), text)

    def test_save_all_gives_each_page_its_own_frames_notes(self):
        first, second = self.pictures()["palette"], self.pictures()["colours"]
        first.info.update({"aspect": (10, 11), "text": {"NAME": "one"}})
        second.info.update({"dpi": (72, 72), "text": {"NAME": "two"}})
        out = io.BytesIO()
        first.save(out, format="ILBM", save_all=True, append_images=[second])
        with Image.open(io.BytesIO(out.getvalue())) as back:
            self.assertEqual(back.n_frames, 2)
            self.assertEqual((back.info["aspect"], back.info["text"]), ((10, 11), {"NAME": "one"}))
            back.seek(1)
            self.assertEqual((back.info["aspect"], back.info["text"]), ((1, 1), {"NAME": "two"}))
            self.assertEqual(back.tobytes(), second.tobytes())
        # Given to the save, they go to every page.
        out = io.BytesIO()
        first.save(out, format="ILBM", save_all=True, append_images=[second], aspect=(5, 6),
                   text={"ANNO": "all"})
        with Image.open(io.BytesIO(out.getvalue())) as back:
            for frame in ImageSequence.Iterator(back):
                self.assertEqual((frame.info["aspect"], frame.info["text"]),
                                 ((5, 6), {"ANNO": "all"}))

    def test_save_all_in_a_mode_writes_every_page_in_it_as_the_tool(self):
        pictures = list(self.pictures().values())
        for options, words in [(dict(mode="ham6"), ["--mode", "ham6"]),
                               (dict(mode="colours=8", dither="fs"),
                                ["--mode", "colours=8", "--dither", "fs"])]:
            with self.subTest(options=options):
                out = io.BytesIO()
                pictures[0].save(out, format="ILBM", save_all=True, append_images=pictures[1:],
                                 **options)
                data, _ = self.tool_conversion(pictures, words)
                self.assertEqual(out.getvalue(), data)
                with Image.open(io.BytesIO(data)) as back:
                    self.assertEqual(back.n_frames, 3)


    def test_a_modes_page_keeps_the_pngs_text_and_takes_the_modes_aspect_as_the_tool(self):
        from PIL import PngImagePlugin
        picture = self.pictures()["colours"]
        info = PngImagePlugin.PngInfo()
        info.add_text("Title", "A title")
        info.add_text("Comment", "a comment")
        png = io.BytesIO()
        picture.save(png, format="PNG", pnginfo=info)
        data = struct.pack(">IIB", 11, 10, 0)  # a 10:11 pixel
        phys_chunk = (struct.pack(">I", len(data)) + b"pHYs" + data +
                      struct.pack(">I", zlib.crc32(b"pHYs" + data)))
        path = os.path.join(SCRATCH, "pillow-mode-noted.png")
        with open(path, "wb") as stream:
            stream.write(png.getvalue()[:33] + phys_chunk + png.getvalue()[33:])
        words = ["--mode", "ham6", "--effort", "fast"]
        out = os.path.join(SCRATCH, "pillow-mode-noted.iff")
        converted = tool("convert", path, out, "--force", *words)
        self.assertEqual(converted.returncode, 0, converted.stderr.decode())
        with open(out, "rb") as stream:
            theirs = stream.read()
        saved = io.BytesIO()
        with Image.open(path) as opened:
            self.assertEqual(opened.info["aspect"], (11, 10))
            opened.save(saved, format="ILBM", mode="ham6", effort="fast")
        self.assertEqual(saved.getvalue(), theirs)
        plain = io.BytesIO()
        picture.save(plain, format="ILBM", mode="ham6", effort="fast")
        with Image.open(io.BytesIO(theirs)) as back, Image.open(plain) as bare:
            self.assertEqual(back.info["text"], {"NAME": "A title", "ANNO": "a comment"})
            self.assertEqual(back.info["aspect"], bare.info["aspect"])
            self.assertNotEqual(back.info["aspect"], (10, 11))
        # An aspect given to the save gives way to the mode's too; the text goes in.
        given = io.BytesIO()
        picture.save(given, format="ILBM", mode="ham6", effort="fast", aspect=(10, 11),
                     text={"Title": "A title", "ANNO": "a comment"})
        self.assertEqual(given.getvalue(), theirs)

class BadFiles(unittest.TestCase):
    def test_not_ilbm_and_damaged_files_raise_pillows_errors(self):
        with open(os.path.join(os.environ["ILBM_SAMPLES"], "pages.iff"), "rb") as stream:
            good = stream.read()
        cases = [b"", b"hello, world", b"FORM\0\0\0\4ILBM", good[:60], good[:len(good) // 2],
                 good[:12] + b"\xff" * 40]
        # Every cut of the first page's data, and bytes flipped all over it.
        cases += [good[:n] for n in range(12, 400, 17)]
        for at in range(12, len(good), 97):
            flipped = bytearray(good)
            flipped[at] ^= 0xff
            cases.append(bytes(flipped))
        for data in cases:
            with self.subTest(length=len(data)):
                try:
                    with Image.open(io.BytesIO(data)) as image:
                        for frame in ImageSequence.Iterator(image):
                            frame.load()
                except (UnidentifiedImageError, OSError, EOFError):
                    pass
        with self.assertRaises(UnidentifiedImageError):
            Image.open(io.BytesIO(b"FORM\0\0\0\x20ILBM" + b"\0" * 24))

    def test_a_64000_square_header_is_refused_before_any_allocation(self):
        # With image data too short for its rows the module refuses the page itself.
        short = form(bmhd(64000, 64000, 8), chunk(b"CMAP", bytes(3 * 256)),
                     chunk(b"BODY", zero_rows(64000, 1, 8)))
        with self.assertRaises(UnidentifiedImageError):
            Image.open(io.BytesIO(short))
        # With as much ByteRun1 data as its rows need (64 MB), Pillow's size check refuses it
        # before a row is read or its 4 GB are asked for.
        data = form(bmhd(64000, 64000, 8), chunk(b"CMAP", bytes(3 * 256)),
                    chunk(b"BODY", zero_rows(64000, 64000, 8)))
        # In a child process, whose peak memory is its own.
        words = child_words(self, (
            "try:\n"
            "    Image.open(io.BytesIO(data)).load()\n"
            "    print('opened')\n"
            "except Image.DecompressionBombError as error:\n"
            "    print('refused', resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)\n"),
            data)
        self.assertEqual(words[0], "refused")
        if not SANITIZED:
            self.assertLess(int(words[1]), 64 * 1024)  # KiB: nothing like 4 GB

    def test_a_large_page_is_read_in_strips_within_its_own_size(self):
        width = height = 3000  # 9 MB of palette indices
        data = form(bmhd(width, height, 8), chunk(b"CMAP", bytes(3 * 256)),
                    chunk(b"BODY", zero_rows(width, height, 8)))
        mode, largest, grown = child_words(self, (
            "image = Image.open(io.BytesIO(data))\n"
            "image.load()\n"
            "print(image.mode, image.getextrema()[1],\n"
            "      resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)\n"), data)
        self.assertEqual((mode, largest), ("P", "0"))
        if not SANITIZED:
            # The picture (9 MB) and what reading it holds: no second copy of the page.
            self.assertLess(int(grown), (width * height) // 1024 + 8 * 1024)


if __name__ == "__main__":
    unittest.main()
