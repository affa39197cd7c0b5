"""IFF interleaved bitmaps (ILBM) from Python, over the C library libilbm.

    import ilbm
    with ilbm.Reader("picture.iff") as picture:
        for page in range(1, picture.page_count + 1):
            info = picture.describe(page)             # what `ilbm info --json` tells
            rgba = picture.read(page, "RGBA")         # bytes, width * height * 4
    data = ilbm.write([ilbm.Page(w, h, "RGB", pixels)], mode="auto")

``import ilbm.pillow`` makes Pillow open and save ILBM files.
"""
import ctypes
import fractions
import re

from . import _native

__all__ = ["Error", "Page", "Reader", "append", "aspect_of", "delete", "insert", "modes",
           "replace", "text_bytes", "text_str", "version", "write", "write_file"]

_FORMATS = {"P": _native.PIXELS_INDICES, "RGB": _native.PIXELS_RGB,
            "RGBA": _native.PIXELS_RGBA}
_PIXEL_BYTES = {"P": 1, "RGB": 3, "RGBA": 4}


class Error(OSError):
    """A failure of the library: `status` is its name ("format", "io", "not available", ...)."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = _native.lib.ilbm_status_name(status).decode()
        self.code = status


def version():
    return _native.lib.ilbm_version().decode()


def modes():
    """Every write mode by name, with whether this build writes it: "auto", "indexed", "rgb24",
    the colour engine's "ehb", "ham6", "ham8", "sham", and "colours=N" (N from 2 to 256)."""
    result = {}
    mode = 0
    while True:
        name = _native.lib.ilbm_mode_name(mode).decode()
        if not name:
            result["colours=N"] = result.get("indexed", False)
            return result
        result[name] = bool(_native.lib.ilbm_mode_available(mode))
        mode += 1


def _text(value):
    return value.decode("utf-8", "replace")


def _check(status, message):
    if status != _native.OK:
        raise Error(status, message.decode("utf-8", "replace") if isinstance(message, bytes)
                    else message)


def _palette_of(palette):
    colours = [(c.red, c.green, c.blue) for c in palette.colours[:palette.count]]
    return colours, (palette.transparent if palette.transparent >= 0 else None)


class Reader:
    """An ILBM file, from a path or from bytes."""

    _handle = None

    def __init__(self, source):
        handle = ctypes.c_void_p()
        error = _native.Error()
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = bytes(source)
            status = _native.lib.ilbm_open_memory(data, len(data), ctypes.byref(handle),
                                                  ctypes.byref(error))
        else:
            status = _native.lib.ilbm_open_file(str(source).encode(), ctypes.byref(handle),
                                                ctypes.byref(error))
        _check(status, error.message)
        self._handle = handle
        count = ctypes.c_uint32()
        multi = ctypes.c_int()
        _native.lib.ilbm_page_count(handle, ctypes.byref(count))
        _native.lib.ilbm_is_multi_page(handle, ctypes.byref(multi))
        self.page_count = count.value
        self.multi_page = bool(multi.value)

    def close(self):
        if self._handle:
            _native.lib.ilbm_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()

    def _fail(self, status):
        _check(status, _native.lib.ilbm_last_error(self._handle))

    def describe(self, page):
        """The page's description, keyed as `ilbm info --json` keys it."""
        info = _native.PageInfo()
        self._fail(_native.lib.ilbm_describe_page(self._handle, page, ctypes.byref(info)))
        described = {
            "page": info.page, "width": info.width, "height": info.height,
            "bitsPerPixel": info.bits_per_pixel, "colour": _text(info.colour_name),
            "compression": _text(info.compression), "imageSize": info.image_size,
            "delivered": "rgb" if info.delivered_as_rgb else "indices",
        }
        if info.has_chunks:
            described.update({
                "planes": info.planes,
                "masking": info.masking,
                "maskPlane": info.masking == _native.MASK_PLANE,
                "transparentColour": (info.transparent_colour
                                      if info.transparent_colour >= 0 else None),
                "displayModes": info.display_modes if info.has_display_modes else None,
                "modes": _text(info.modes).split(),
                "aspect": (info.x_aspect, info.y_aspect),
                "mapColours": info.map_colours if info.map_colours >= 0 else None,
            })
            if info.pixel_elements:
                described["pixelElements"] = _text(info.pixel_elements)
        described["hasAlpha"] = bool(info.has_alpha)
        return described

    def palette(self, page):
        """The page's palette as [(r, g, b), ...] and its transparent entry (None without)."""
        palette = _native.Palette()
        self._fail(_native.lib.ilbm_read_palette(self._handle, page, ctypes.byref(palette)))
        return _palette_of(palette)

    def read(self, page, mode="RGB"):
        """The whole page as bytes: mode "P" (indices), "RGB" or "RGBA"."""
        info = self.describe(page)
        stride = info["width"] * _PIXEL_BYTES[mode]
        buffer = ctypes.create_string_buffer(stride * info["height"])
        self._fail(_native.lib.ilbm_read_page(self._handle, page, _FORMATS[mode], buffer,
                                              stride, len(buffer), None))
        return buffer.raw

    def strips(self, page, mode, take, rows_per_strip=0):
        """Reads the page strip by strip: take(first_row, row_count, bytes) for each. Returns
        the page's palette and transparent entry, as palette() does."""
        failure = []

        def strip(user, first, count, pixels, stride):
            try:
                take(first, count, ctypes.string_at(pixels, stride * count))
                return 0
            except BaseException as error:  # carried out of the C call, raised below
                failure.append(error)
                return 1

        callback = _native.STRIP_CALLBACK(strip)
        palette = _native.Palette()
        status = _native.lib.ilbm_read_strips(self._handle, page, _FORMATS[mode],
                                              rows_per_strip, callback, None,
                                              ctypes.byref(palette))
        if failure:
            raise failure[0]
        self._fail(status)
        return _palette_of(palette)

    def metadata(self, page):
        """Aspect, page size and origin, text chunks and colour-cycling ranges of a page."""
        pointer = ctypes.POINTER(_native.Metadata)()
        self._fail(_native.lib.ilbm_read_metadata(self._handle, page, ctypes.byref(pointer)))
        try:
            data = pointer.contents
            return {
                "aspect": (data.x_aspect, data.y_aspect),
                "pageSize": (data.page_width, data.page_height),
                "origin": (data.x_origin, data.y_origin),
                "texts": [(t.id.decode("latin-1"), text_str(ctypes.string_at(t.text, t.length)))
                          for t in data.texts[:data.text_count]],
                "cycles": [{"id": c.id.decode("latin-1"), "low": c.low, "high": c.high,
                            "active": bool(c.flags & _native.CYCLE_ACTIVE),
                            "reverse": bool(c.flags & _native.CYCLE_REVERSE),
                            "rate": c.steps_per_second}
                           for c in data.cycles[:data.cycle_count]],
            }
        finally:
            _native.lib.ilbm_free_metadata(pointer)


class Page:
    """Pixels to write: mode "P" (indices, with `palette` [(r, g, b), ...] and optionally
    `transparent`), "RGB" or "RGBA"."""

    def __init__(self, width, height, mode, pixels, palette=None, transparent=None):
        if mode not in _FORMATS:
            raise ValueError("mode is P, RGB or RGBA, not %r" % (mode,))
        if len(pixels) < width * height * _PIXEL_BYTES[mode]:
            raise ValueError("%d bytes are too few for %d x %d %s pixels"
                             % (len(pixels), width, height, mode))
        self.width, self.height, self.mode = width, height, mode
        self.pixels = bytes(pixels)
        self.palette, self.transparent = palette, transparent

    def _native(self, keep):
        palette = None
        if self.mode == "P":
            palette = _native.Palette()
            colours = list(self.palette or [])
            if not 1 <= len(colours) <= 256:
                raise ValueError("a page of indices needs a palette of 1 to 256 colours")
            palette.count = len(colours)
            palette.transparent = -1 if self.transparent is None else int(self.transparent)
            for i, (red, green, blue) in enumerate(colours):
                palette.colours[i] = _native.Colour(red, green, blue)
            keep.append(palette)
        buffer = ctypes.create_string_buffer(self.pixels, len(self.pixels))
        keep.append(buffer)
        return _native.Image(self.width, self.height, _FORMATS[self.mode],
                             ctypes.cast(buffer, ctypes.c_void_p),
                             self.width * _PIXEL_BYTES[self.mode],
                             ctypes.pointer(palette) if palette is not None else None)


_COLOURS_MODE = re.compile(r"colou?rs=(\d+)$")
_EFFORTS = {"default": _native.EFFORT_DEFAULT, "fast": _native.EFFORT_FAST,
            "best": _native.EFFORT_BEST}


_TEXT_IDS = ("ANNO", "NAME", "AUTH", "(c) ", "TEXT")
_ASPECT_LIMIT = 255


def aspect_of(width, height):
    """The pixel aspect (width, height) of 1 to 255 each that stands for width : height (any
    positive numbers): the ratio in lowest terms where it fits, else the nearest that does."""
    ratio = fractions.Fraction(width) / fractions.Fraction(height)
    if ratio <= 0:
        raise ValueError("an aspect of %r : %r is not positive" % (width, height))
    best = None
    for denominator in range(1, _ASPECT_LIMIT + 1):
        numerator = min(_ASPECT_LIMIT, max(1, round(ratio * denominator)))
        candidate = fractions.Fraction(numerator, denominator)
        if best is None or abs(candidate - ratio) < abs(best - ratio):
            best = candidate
    return best.numerator, best.denominator


def _printable_latin1(code):
    return code == 0x0A or 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF


def _clean_utf8(data):
    """`data` as text when it is well-formed UTF-8 with no control character but LF, else None."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return None
    if any((ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) < 0xA0 for c in text):
        return None
    return text


def text_str(data):
    """The text of an ILBM text chunk's bytes as the ilbm tool reads it: up to the first NUL,
    CR LF and CR as LF, tabs as spaces; Latin-1 when every byte is LF or printable Latin-1
    (UTF-8 behind its byte-order mark excepted), else UTF-8 when it is clean UTF-8, else Latin-1
    with the bytes that are neither as "?". The way back from what `text_bytes` writes."""
    data = bytes(data).split(b"\0", 1)[0]
    data = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").replace(b"\t", b" ")
    if data.startswith(b"\xef\xbb\xbf"):
        text = _clean_utf8(data[3:])
        if text is not None:
            return text
    if all(_printable_latin1(b) for b in data):
        return data.decode("latin-1")
    text = _clean_utf8(data)
    if text is not None:
        return text
    return "".join(chr(b) if _printable_latin1(b) else "?" for b in data)


def text_bytes(value):
    """The bytes of an ILBM text chunk for `value`: bytes as they are; a str in Latin-1 where it
    can be, else in UTF-8 (behind the UTF-8 byte-order mark when those bytes would all pass
    for printable Latin-1), as the ilbm tool reads them back."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    text = str(value)
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        encoded = text.encode("utf-8")
        if all(b == 0x0A or 0x20 <= b <= 0x7E or b >= 0xA0 for b in encoded):
            return b"\xef\xbb\xbf" + encoded
        return encoded


def _texts(text, keep):
    """`text` ({id: value} or [(id, value), ...]) as the library's array of texts."""
    pairs = list(text.items()) if isinstance(text, dict) else list(text)
    array = (_native.Text * len(pairs))()
    for i, (identifier, value) in enumerate(pairs):
        if identifier not in _TEXT_IDS:
            raise ValueError("a text chunk is one of %s, not %r" % (", ".join(_TEXT_IDS),
                                                                      identifier))
        data = text_bytes(value)
        buffer = ctypes.create_string_buffer(data, len(data) + 1)
        keep.append(buffer)
        array[i].id = identifier.encode("latin-1")
        array[i].text = ctypes.cast(buffer, ctypes.POINTER(ctypes.c_char))
        array[i].length = len(data)
    keep.append(array)
    return array, len(pairs)


def _options(mode="auto", bits=0, colours=0, palette=None, dither=None, effort=None,
             resolution=None, interlace=False, progress=None, force=False, in_place=False,
             max_memory=0, aspect=None, text=None):
    options = _native.WriteOptions()
    options._keep = []
    _native.lib.ilbm_write_options_init_size(ctypes.byref(options), ctypes.sizeof(options))
    word = str(mode).lower()
    # The tool's "colours=N" is the indexed mode with that many colours.
    counted = _COLOURS_MODE.match(word)
    if counted:
        if colours and int(colours) != int(counted.group(1)):
            raise ValueError("mode %r and colours=%r disagree" % (mode, colours))
        word, colours = "indexed", int(counted.group(1))
    number = _native.lib.ilbm_mode_from_name(word.encode())
    if number < 0:
        raise ValueError("unknown ILBM mode %r (the modes are %s)" % (mode, ", ".join(modes())))
    options.mode = number
    options.bits = int(bits or 0)
    options.colours = int(colours or 0)
    options.palette = str(palette).encode() if palette is not None else None
    options.dither = str(dither).encode() if dither is not None else None
    if isinstance(effort, str):
        if effort not in _EFFORTS:
            raise ValueError("effort takes fast, default or best, not %r" % (effort,))
        effort = _EFFORTS[effort]
    options.effort = int(effort or 0)
    options.resolution = str(resolution).encode() if resolution is not None else None
    options.interlace = int(bool(interlace))
    options.force = int(bool(force))
    options.in_place = int(bool(in_place))
    options.max_memory = int(max_memory or 0)
    if aspect is not None:
        options.x_aspect, options.y_aspect = aspect_of(*aspect)
    if text:
        options.texts, options.text_count = _texts(text, options._keep)
    options.failures = []
    if progress is not None:
        def relay(user, page, fraction):
            try:
                return 1 if progress(page, fraction) is False else 0
            except BaseException as error:  # carried out of the C call, raised after it
                options.failures.append(error)
                return 1

        options.progress = _native.PROGRESS_CALLBACK(relay)
        options.relay = options.progress  # kept alive as long as the options
    return options


def _settle(options, status, message):
    """Raises what a progress callback raised, else the library's failure."""
    if options.failures:
        raise options.failures[0]
    _check(status, message)


def _images(pages, keep):
    images = (_native.Image * len(pages))()
    for i, page in enumerate(pages):
        images[i] = page._native(keep)
    return images


def write(pages, **options):
    """The bytes of an ILBM file of `pages` (a list of Page): one page, or a multi-page file,
    every page in the same mode. Options: mode ("auto", "indexed" with bits, "rgb24", and the
    colour engine's "ehb", "ham6", "ham8", "sham" and "colours=N", as `ilbm convert --mode`),
    colours (N, the same as mode "colours=N"), palette (12 or 24), dither ("none", "fs",
    "ordered"), effort ("fast", "default", "best"), resolution ("lores", "hires",
    "superhires"), interlace (a bool), progress (called with the page and the share of its
    colour search done, 0 to 1; returning False stops it, raising ilbm.Error "stopped"); and
    what every page is given beside its pixels: aspect (the pixel's width, height, reduced with
    aspect_of; a colour engine's page has its display's instead, as the tool writes it) and
    text ({"ANNO": ..., "NAME": ..., "AUTH": ..., "(c) ": ..., "TEXT": ...} or a list of such
    pairs, each value bytes or a str made bytes by text_bytes)."""
    keep = []
    images = _images(list(pages), keep)
    chosen = _options(**options)
    data = ctypes.c_void_p()
    size = ctypes.c_size_t()
    error = _native.Error()
    status = _native.lib.ilbm_write_memory(images, len(images), ctypes.byref(chosen),
                                           ctypes.byref(data), ctypes.byref(size),
                                           ctypes.byref(error))
    _settle(chosen, status, error.message)
    try:
        return ctypes.string_at(data, size.value)
    finally:
        _native.lib.ilbm_free(data)


def write_file(path, pages, **options):
    """Writes `pages` as the new file `path` (force=True replaces an existing one)."""
    keep = []
    images = _images(list(pages), keep)
    chosen = _options(**options)
    error = _native.Error()
    _settle(chosen, _native.lib.ilbm_write_file(str(path).encode(), images, len(images),
                                                ctypes.byref(chosen), ctypes.byref(error)),
            error.message)


def _edit(function, path, *arguments, page=None, **options):
    keep = []
    chosen = _options(**options)
    error = _native.Error()
    native = [page._native(keep)] if page is not None else []
    status = function(str(path).encode(), *arguments,
                      *(ctypes.byref(image) for image in native),
                      ctypes.byref(chosen), ctypes.byref(error))
    _settle(chosen, status, error.message)


def append(path, page, **options):
    _edit(_native.lib.ilbm_append_page, path, page=page, **options)


def insert(path, number, page, **options):
    _edit(_native.lib.ilbm_insert_page, path, number, page=page, **options)


def replace(path, number, page, **options):
    _edit(_native.lib.ilbm_replace_page, path, number, page=page, **options)


def delete(path, number, in_place=False):
    _edit(_native.lib.ilbm_delete_page, path, number, in_place=in_place)
