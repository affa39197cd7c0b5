"""Pillow plugin: ``import ilbm.pillow`` registers the ILBM format with Pillow.

``Image.open`` reads every page (``seek``/``tell``, ``n_frames``) as a "P" image with its
palette (and ``info["transparency"]``), or "RGB", or "RGBA" where a mask plane gives alpha;
``info`` carries "aspect" (the pixel aspect x, y), "dpi" (from it, 72 vertically), "text" (the
text chunks by identifier), "cycles" (the colour-cycling ranges) and "ilbm" (the page's
description, as ``ilbm info --json`` gives it). ``Image.save("out.iff", mode="auto")`` writes a
page; ``save_all=True`` with ``append_images`` a multi-page file, every page in the mode given.
The save options are the library's, as ``ilbm convert`` takes them: mode ("auto", "indexed" with
bits, "rgb24", and the colour engine's "ehb", "ham6", "ham8", "sham" and "colours=N"), colours=N,
palette=12|24, dither="none"|"fs"|"ordered", effort="fast"|"default"|"best",
resolution="lores"|"hires"|"superhires", interlace=True|False, and progress (a callable of the
page and the share of the colour search done; False stops it):

    image.save("out.iff", mode="ham6", palette=12, effort="fast", resolution="lores")

What a page is given beside its pixels comes from the save's options, else from the image's
``info``: the pixel aspect from ``aspect`` (the pixel's width, height, as ILBM gives it) or
``dpi`` (dots per inch across and down), of ``info`` from ``dpi``, else ``aspect`` (which
Pillow's PNG reader gives as pHYs holds it, pixels per unit across and down, and is read so
for an image opened from a PNG); the text from ``text`` ({"ANNO": ..., "NAME": ..., "AUTH":
..., "(c) ": ..., "TEXT": ...}, or PNG's keys "Comment", "Title", "Author", "Copyright") and,
for the texts not given there, from those keys of ``info`` itself (as Pillow's PNG, GIF and
JPEG readers put them, any case). Each page of ``save_all`` gets its own frame's. A page in
one of the colour engine's modes keeps the text; its pixel aspect is the mode's display's.
"""
import os
import tempfile

from PIL import Image, ImageFile, ImagePalette, ImageSequence

import ilbm

FORMAT = "ILBM"
_TYPES = (b"ILBM", b"PBM ", b"ACBM", b"RGBN", b"RGB8", b"DEEP")


def _accept(prefix):
    return len(prefix) >= 12 and ((prefix[:4] == b"FORM" and prefix[8:12] in _TYPES) or
                                  prefix[:4] in (b"CAT ", b"LIST"))


class IlbmImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "IFF interleaved bitmap"
    # Every byte is read at the opening; the file stays Pillow's to close (as _fp, which
    # close() and the end of a with block close), every page being read from those bytes.
    _close_exclusive_fp_after_loading = False

    def _open(self):
        try:
            self._reader = ilbm.Reader(self.fp.read())
            self._fp = self.fp
        except ilbm.Error as error:
            raise SyntaxError(str(error)) from error
        self.n_frames = self._reader.page_count
        self.is_animated = self.n_frames > 1
        self._frame = 0
        self._describe(1)

    def _describe(self, page):
        described = self._reader.describe(page)
        self._size = (described["width"], described["height"])
        info = {"ilbm": described}
        if described.get("maskPlane"):
            self.mode = "RGBA"
        elif described["delivered"] == "rgb":
            self.mode = "RGB"
        else:
            self.mode = "P"
        # The palette comes with the pixels, in load(): opening reads nothing of the page's
        # pixels, so that Pillow's size check comes before any memory is taken for them.
        self.palette = None
        if self.mode == "P" and described.get("transparentColour") is not None:
            info["transparency"] = described["transparentColour"]
        metadata = self._reader.metadata(page)
        x, y = metadata["aspect"]
        if x > 0 and y > 0:
            info["aspect"] = (x, y)
            info["dpi"] = (72.0 * y / x, 72.0)
        text = {}
        for identifier, value in metadata["texts"]:
            text[identifier] = text[identifier] + "\n" + value if identifier in text else value
        if text:
            info["text"] = text
        if metadata["cycles"]:
            info["cycles"] = metadata["cycles"]
        self.info = info
        self.tile = [("ilbm", (0, 0) + self.size, 0, (self, page))]

    # The bytes were all read at the opening: the decoder reads from the library, not the file,
    # which Pillow lets go after the first load.
    def load_read(self, size):
        return b""

    def load_seek(self, position):
        pass

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._frame = frame
        self.im = None
        self._describe(frame + 1)

    def tell(self):
        return self._frame


class IlbmDecoder(ImageFile.PyDecoder):
    """Decodes a page through the library strip by strip, each strip into its rows, and gives
    a "P" image the palette that comes with them."""

    _pulls_fd = True

    def __init__(self, mode, image, page):
        super().__init__(mode)
        self._image, self._page = image, page

    def decode(self, buffer):
        width = self.state.xsize
        reader = self._image._reader

        def take(first, count, pixels):
            raw = Image._getdecoder(self.mode, "raw", (self.mode, 0, 1))
            raw.setimage(self.im, (0, first, width, first + count))
            raw.decode(pixels)

        try:
            palette = reader.strips(self._page, self.mode, take)
        except ilbm.Error as error:
            raise OSError(str(error)) from error
        if self.mode == "P":
            colours = palette[0] + [(0, 0, 0)] * (256 - len(palette[0]))
            self._image.palette = ImagePalette.raw("RGB", bytes(v for c in colours for v in c))
        return -1, 0


def _page_of(image, mode, transparency):
    """A Pillow image as the library's page: "P" stays indices unless a 24-bit mode is asked."""
    image.load()
    if image.mode == "P" and mode != "rgb24" and not isinstance(transparency, bytes):
        palette = image.getpalette() or []
        used = image.getextrema()[1] + 1
        count = max(len(palette) // 3, used)
        palette += [0] * (3 * count - len(palette))
        return ilbm.Page(image.size[0], image.size[1], "P", image.tobytes(),
                         [tuple(palette[3 * i:3 * i + 3]) for i in range(count)],
                         transparency if isinstance(transparency, int) else None)
    if image.mode in ("RGBA", "LA", "PA") or (image.mode == "P" and transparency is not None):
        converted = image.convert("RGBA")
    else:
        converted = image.convert("RGB")
    return ilbm.Page(converted.size[0], converted.size[1], converted.mode, converted.tobytes())


def _options(image):
    info = getattr(image, "encoderinfo", {})
    return {key: info[key] for key in ("mode", "bits", "colours", "palette", "dither", "effort",
                                       "resolution", "interlace", "progress")
            if key in info and info[key] is not None}


# PNG's text keys, and the other readers' comments, as the chunks of an ILBM page.
_TEXT_KEYS = {"comment": "ANNO", "title": "NAME", "author": "AUTH", "copyright": "(c) "}


def _text_id(key):
    return key if key in ilbm._TEXT_IDS else _TEXT_KEYS.get(str(key).lower())


def _notes(info, given, image_format):
    """The aspect and text a page is given: from the save's options `given`, else from the
    image's `info` (of an image read as `image_format`)."""
    notes = {}
    if given.get("aspect") is not None:
        notes["aspect"] = tuple(given["aspect"])
    elif given.get("dpi") is not None:
        notes["aspect"] = (given["dpi"][1], given["dpi"][0])
    elif info.get("dpi") is not None:
        notes["aspect"] = (info["dpi"][1], info["dpi"][0])
    elif info.get("aspect") is not None:
        across, down = info["aspect"]
        notes["aspect"] = (down, across) if image_format == "PNG" else (across, down)
    if notes.get("aspect") is not None and not all(v > 0 for v in notes["aspect"]):
        del notes["aspect"]
    texts = []
    named = given.get("text", info.get("text"))
    pairs = named.items() if isinstance(named, dict) else (named or [])
    for key, value in pairs:
        identifier = _text_id(key)
        if identifier is None and "text" not in given:
            continue  # another reader's text, of a key a page has no chunk for
        if identifier is None:
            raise ValueError("a text of an ILBM page is one of %s, or of PNG's keys %s, not %r"
                             % (", ".join(ilbm._TEXT_IDS), ", ".join(
                                 k.capitalize() for k in _TEXT_KEYS), key))
        texts.append((identifier, value))
    given_ids = {identifier for identifier, _ in texts}
    if "text" not in given:
        for key, value in info.items():
            identifier = _TEXT_KEYS.get(str(key).lower())
            if identifier is not None and identifier not in given_ids and value:
                texts.append((identifier, value))
    if texts:
        notes["text"] = texts
    return notes


def _write_each(pages, notes, options):
    """Pages of differing aspect or text, written one after another into a scratch file."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "pages.iff")
        ilbm.write_file(path, pages[:1], **options, **notes[0])
        for page, own in zip(pages[1:], notes[1:]):
            ilbm.append(path, page, **options, **own)
        with open(path, "rb") as written:
            return written.read()


def _write(frames, options, fp):
    mode = str(options.get("mode", "auto")).lower()
    try:
        pages = [_page_of(image, mode, transparency) for image, transparency, _ in frames]
        notes = [own for _, _, own in frames]
        if all(own == notes[0] for own in notes):
            data = ilbm.write(pages, **options, **notes[0])
        else:
            data = _write_each(pages, notes, options)
    except ilbm.Error as error:
        raise (ValueError if error.status in ("argument", "not available") else OSError)(
            str(error)) from error
    fp.write(data)


def _transparency(image, given=None):
    return given if given is not None else image.info.get("transparency")


def _save(image, fp, filename):
    _write([(image, _transparency(image, image.encoderinfo.get("transparency")),
             _notes(image.info, image.encoderinfo, image.format))], _options(image), fp)


def _save_all(image, fp, filename):
    frames = []
    for sequence in [image] + list(image.encoderinfo.get("append_images", [])):
        for frame in ImageSequence.Iterator(sequence):
            frames.append((frame.copy(), _transparency(frame),
                           _notes(frame.info, image.encoderinfo, sequence.format)))
    _write(frames, _options(image), fp)


def register():
    Image.register_open(FORMAT, IlbmImageFile, _accept)
    Image.register_decoder("ilbm", IlbmDecoder)
    Image.register_save(FORMAT, _save)
    Image.register_save_all(FORMAT, _save_all)
    Image.register_extensions(FORMAT, [".iff", ".ilbm", ".lbm"])
    Image.register_mime(FORMAT, "image/x-ilbm")


register()
