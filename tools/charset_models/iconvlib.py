"""glibc iconv(3) through ctypes: the one byte/character mapping the generator uses."""

import ctypes
import ctypes.util
import errno
import functools

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_libc.gnu_get_libc_version.restype = ctypes.c_char_p

_ERROR = ctypes.c_size_t(-1).value


def glibc_version():
    return _libc.gnu_get_libc_version().decode("ascii")


class Converter:
    """One conversion direction. convert() returns None when the input holds a sequence that is
    invalid in the source or has no equivalent in the target (no transliteration)."""

    def __init__(self, to_code, from_code):
        self._cd = _libc.iconv_open(to_code.encode("ascii"), from_code.encode("ascii"))
        if self._cd is None or self._cd == _ERROR:
            raise ValueError(f"iconv cannot convert from {from_code} to {to_code}")
        self.name = f"{from_code}->{to_code}"

    def __del__(self):
        cd = getattr(self, "_cd", None)
        if cd is not None and cd != _ERROR:
            _libc.iconv_close(cd)

    def convert(self, data):
        _libc.iconv(self._cd, None, None, None, None)
        size = 4 * len(data) + 64
        while True:
            in_buf = ctypes.create_string_buffer(bytes(data), len(data))
            in_ptr = ctypes.c_char_p(ctypes.addressof(in_buf))
            in_left = ctypes.c_size_t(len(data))
            out_buf = ctypes.create_string_buffer(size)
            out_ptr = ctypes.c_char_p(ctypes.addressof(out_buf))
            out_left = ctypes.c_size_t(size)
            result = _libc.iconv(self._cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                                 ctypes.byref(out_ptr), ctypes.byref(out_left))
            if result == _ERROR:
                err = ctypes.get_errno()
                _libc.iconv(self._cd, None, None, None, None)
                if err == errno.E2BIG:
                    size *= 2
                    continue
                return None
            # Flush what a stateful converter still holds (composing decoders keep the last letter).
            result = _libc.iconv(self._cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
            if result == _ERROR:
                if ctypes.get_errno() == errno.E2BIG:
                    size *= 2
                    continue
                return None
            return out_buf.raw[:size - out_left.value]


@functools.lru_cache(maxsize=None)
def encoder(charset):
    return Converter(charset, "UTF-8")


@functools.lru_cache(maxsize=None)
def decoder(charset):
    return Converter("UTF-8", charset)


def encode(text, charset):
    """text (str) -> bytes in charset, or None when charset cannot hold every character."""
    return encoder(charset).convert(text.encode("utf-8"))


def decode(data, charset):
    """bytes in charset -> str, or None when data is not valid in charset."""
    out = decoder(charset).convert(data)
    return None if out is None else out.decode("utf-8")


@functools.lru_cache(maxsize=None)
def byte_table(charset):
    """The character each single byte decodes to on its own (None where the byte is undefined)."""
    table = []
    for b in range(256):
        text = decode(bytes([b]), charset)
        if text is not None and len(text) != 1:
            raise ValueError(f"{charset}: byte {b:02X} decodes to {len(text)} characters")
        table.append(text or None)
    return tuple(table)
