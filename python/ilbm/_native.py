"""The C library, libilbm, through ctypes: its records and functions as its header declares them.

The library is found through ILBM_LIBRARY (a path to libilbm.so), else where ``cmake --install``
put it beside this package (_location.py, written by the installation), else by the system's
library search (libilbm.so.0 in a folder the dynamic loader searches).
"""
import ctypes
import ctypes.util
import os

ERROR_MESSAGE_LENGTH = 512

OK = 0
ERROR_ARGUMENT = 1
ERROR_IO = 2
ERROR_FORMAT = 3
ERROR_UNSUPPORTED = 4
ERROR_PAGE = 5
ERROR_MEMORY = 6
ERROR_NOT_AVAILABLE = 7
ERROR_EXISTS = 8
ERROR_STOPPED = 9
ERROR_MODULE = 10
ERROR_INTERNAL = 11

PIXELS_INDICES = 0
PIXELS_RGB = 1
PIXELS_RGBA = 2

MASK_PLANE = 1

CYCLE_ACTIVE = 1
CYCLE_REVERSE = 2


class Error(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("message", ctypes.c_char * ERROR_MESSAGE_LENGTH)]


class PageInfo(ctypes.Structure):
    _fields_ = [
        ("page", ctypes.c_uint32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("bits_per_pixel", ctypes.c_int32),
        ("colour", ctypes.c_int),
        ("colour_name", ctypes.c_char_p),
        ("compression", ctypes.c_char * 24),
        ("image_size", ctypes.c_uint64),
        ("delivered_as_rgb", ctypes.c_int),
        ("has_chunks", ctypes.c_int),
        ("planes", ctypes.c_int32),
        ("pixel_elements", ctypes.c_char * 128),
        ("masking", ctypes.c_int),
        ("masking_byte", ctypes.c_int32),
        ("transparent_colour", ctypes.c_int32),
        ("has_display_modes", ctypes.c_int),
        ("display_modes", ctypes.c_uint32),
        ("modes", ctypes.c_char * 64),
        ("x_aspect", ctypes.c_int32),
        ("y_aspect", ctypes.c_int32),
        ("map_colours", ctypes.c_int32),
        ("has_alpha", ctypes.c_int),
    ]


class Colour(ctypes.Structure):
    _fields_ = [("red", ctypes.c_uint8), ("green", ctypes.c_uint8), ("blue", ctypes.c_uint8)]


class Palette(ctypes.Structure):
    _fields_ = [("count", ctypes.c_uint32), ("transparent", ctypes.c_int32),
                ("colours", Colour * 256)]


class Text(ctypes.Structure):
    _fields_ = [("id", ctypes.c_char * 5), ("text", ctypes.POINTER(ctypes.c_char)),
                ("length", ctypes.c_size_t)]


class Cycle(ctypes.Structure):
    _fields_ = [("id", ctypes.c_char * 5), ("low", ctypes.c_uint8), ("high", ctypes.c_uint8),
                ("flags", ctypes.c_uint32), ("steps_per_second", ctypes.c_double)]


class Metadata(ctypes.Structure):
    _fields_ = [
        ("x_aspect", ctypes.c_int32),
        ("y_aspect", ctypes.c_int32),
        ("page_width", ctypes.c_int32),
        ("page_height", ctypes.c_int32),
        ("x_origin", ctypes.c_int32),
        ("y_origin", ctypes.c_int32),
        ("text_count", ctypes.c_size_t),
        ("texts", ctypes.POINTER(Text)),
        ("cycle_count", ctypes.c_size_t),
        ("cycles", ctypes.POINTER(Cycle)),
    ]


class Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("format", ctypes.c_int),
        ("pixels", ctypes.c_void_p),
        ("stride", ctypes.c_size_t),
        ("palette", ctypes.POINTER(Palette)),
    ]


EFFORT_DEFAULT = 0
EFFORT_FAST = 1
EFFORT_BEST = 2

PROGRESS_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint32,
                                     ctypes.c_double)


class WriteOptions(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_uint32),
        ("mode", ctypes.c_int),
        ("bits", ctypes.c_int32),
        ("colours", ctypes.c_int32),
        ("palette", ctypes.c_char_p),
        ("dither", ctypes.c_char_p),
        ("effort", ctypes.c_int32),
        ("force", ctypes.c_int),
        ("in_place", ctypes.c_int),
        ("max_memory", ctypes.c_uint64),
        ("x_aspect", ctypes.c_int32),
        ("y_aspect", ctypes.c_int32),
        ("text_count", ctypes.c_size_t),
        ("texts", ctypes.POINTER(Text)),
        ("resolution", ctypes.c_char_p),
        ("interlace", ctypes.c_int),
        ("progress", PROGRESS_CALLBACK),
        ("progress_user", ctypes.c_void_p),
    ]


STRIP_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                  ctypes.POINTER(ctypes.c_uint8), ctypes.c_size_t)


def _candidates():
    named = os.environ.get("ILBM_LIBRARY")
    if named:
        yield named
        return
    try:
        from . import _location  # written by cmake --install
        yield os.path.normpath(os.path.join(os.path.dirname(__file__), _location.LIBRARY))
    except ImportError:
        pass
    yield "libilbm.so.0"
    found = ctypes.util.find_library("ilbm")
    if found:
        yield found


def _load():
    reasons = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            reasons.append(str(error))
    raise ImportError("libilbm cannot be loaded (set ILBM_LIBRARY to its path): " +
                      "; ".join(reasons))


lib = _load()

_P = ctypes.POINTER
_reader = ctypes.c_void_p
_signatures = {
    "ilbm_version": (ctypes.c_char_p, []),
    "ilbm_version_number": (ctypes.c_int, []),
    "ilbm_status_name": (ctypes.c_char_p, [ctypes.c_int]),
    "ilbm_open_file": (ctypes.c_int, [ctypes.c_char_p, _P(_reader), _P(Error)]),
    "ilbm_open_memory": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, _P(_reader), _P(Error)]),
    "ilbm_close": (None, [_reader]),
    "ilbm_last_error": (ctypes.c_char_p, [_reader]),
    "ilbm_page_count": (ctypes.c_int, [_reader, _P(ctypes.c_uint32)]),
    "ilbm_is_multi_page": (ctypes.c_int, [_reader, _P(ctypes.c_int)]),
    "ilbm_describe_page": (ctypes.c_int, [_reader, ctypes.c_uint32, _P(PageInfo)]),
    "ilbm_read_palette": (ctypes.c_int, [_reader, ctypes.c_uint32, _P(Palette)]),
    "ilbm_read_page": (ctypes.c_int, [_reader, ctypes.c_uint32, ctypes.c_int, ctypes.c_void_p,
                                      ctypes.c_size_t, ctypes.c_size_t, _P(Palette)]),
    "ilbm_read_strips": (ctypes.c_int, [_reader, ctypes.c_uint32, ctypes.c_int, ctypes.c_uint32,
                                        STRIP_CALLBACK, ctypes.c_void_p, _P(Palette)]),
    "ilbm_read_metadata": (ctypes.c_int, [_reader, ctypes.c_uint32, _P(_P(Metadata))]),
    "ilbm_free_metadata": (None, [_P(Metadata)]),
    "ilbm_mode_name": (ctypes.c_char_p, [ctypes.c_int]),
    "ilbm_mode_from_name": (ctypes.c_int, [ctypes.c_char_p]),
    "ilbm_mode_available": (ctypes.c_int, [ctypes.c_int]),
    "ilbm_write_options_init_size": (None, [_P(WriteOptions), ctypes.c_size_t]),
    "ilbm_write_file": (ctypes.c_int, [ctypes.c_char_p, _P(Image), ctypes.c_size_t,
                                       _P(WriteOptions), _P(Error)]),
    "ilbm_write_memory": (ctypes.c_int, [_P(Image), ctypes.c_size_t, _P(WriteOptions),
                                         _P(ctypes.c_void_p), _P(ctypes.c_size_t), _P(Error)]),
    "ilbm_free": (None, [ctypes.c_void_p]),
    "ilbm_append_page": (ctypes.c_int, [ctypes.c_char_p, _P(Image), _P(WriteOptions), _P(Error)]),
    "ilbm_insert_page": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_uint32, _P(Image),
                                        _P(WriteOptions), _P(Error)]),
    "ilbm_replace_page": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_uint32, _P(Image),
                                         _P(WriteOptions), _P(Error)]),
    "ilbm_delete_page": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_uint32, _P(WriteOptions),
                                        _P(Error)]),
}
for _name, (_result, _arguments) in _signatures.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments
