"""The languages the detector models: members, sample sizes, ratios and hand-written alphabets.

The single-byte table mirrors the detector's member table (language, charsets in member order,
sample size N, typical positive ratio). Alphabets are the lower-case letters a line of the
language is written in; a training line is kept when at least 90% of its letters are in it.
"""

import unicodedata

# Detector charset name -> glibc iconv name.
ICONV_NAMES = {
    "windows-1250": "CP1250", "windows-1251": "CP1251", "windows-1252": "CP1252",
    "windows-1253": "CP1253", "windows-1255": "CP1255", "windows-1256": "CP1256",
    "windows-1257": "CP1257", "windows-1258": "CP1258",
    "iso-8859-1": "ISO-8859-1", "iso-8859-2": "ISO-8859-2", "iso-8859-3": "ISO-8859-3",
    "iso-8859-4": "ISO-8859-4", "iso-8859-5": "ISO-8859-5", "iso-8859-6": "ISO-8859-6",
    "iso-8859-7": "ISO-8859-7", "iso-8859-9": "ISO-8859-9", "iso-8859-10": "ISO-8859-10",
    "iso-8859-11": "ISO-8859-11", "iso-8859-13": "ISO-8859-13", "iso-8859-15": "ISO-8859-15",
    "iso-8859-16": "ISO-8859-16",
    "koi8-r": "KOI8-R", "x-mac-cyrillic": "CP10007", "x-mac-ce": "MAC-CENTRALEUROPE",
    "ibm850": "IBM850", "ibm852": "IBM852", "ibm855": "IBM855", "ibm866": "IBM866",
    "tis-620": "TIS-620", "viscii": "VISCII",
    "gb18030": "GB2312", "big5": "BIG5", "euc-tw": "EUC-TW", "euc-jp": "EUC-JP", "euc-kr": "EUC-KR",
    "shift-jis": "SHIFT_JIS", "cp949": "CP949",
}

ASCII = "abcdefghijklmnopqrstuvwxyz"


def _range(first, last):
    return "".join(chr(c) for c in range(first, last + 1))


def _vietnamese():
    letters = ASCII + "ăâđêôơư"
    for base in "aăâeêioôơuưy":
        for mark in "\u0300\u0301\u0303\u0309\u0323":
            letters += unicodedata.normalize("NFC", base + mark)
    return letters + "\u0300\u0301\u0303\u0309\u0323"


class SingleByteLanguage:
    def __init__(self, name, charsets, sample_size, ratio, alphabet, latin,
                 interchangeable=(), case_folds=None):
        self.name = name
        self.charsets = tuple(charsets)
        self.sample_size = sample_size
        self.ratio = ratio
        self.alphabet = frozenset(alphabet)
        self.latin = latin
        # Pairs of letters written in two interchangeable forms (first = the form that counts);
        # a charset that holds only one form encodes the other as it.
        self.interchangeable = tuple(interchangeable)
        self.case_folds = dict(case_folds or {})

    def fold(self, ch):
        """The letter an order is given to: interchangeable forms and case merged."""
        if ch in self.case_folds:
            return self.case_folds[ch]
        lower = ch.lower()
        ch = lower if len(lower) == 1 else ch
        for kept, other in self.interchangeable:
            if ch == other:
                return kept
        return self.case_folds.get(ch, ch)


def _sb(name, charsets, n, ratio, extra, latin=True, **kw):
    alphabet = (ASCII + extra) if latin else extra
    return SingleByteLanguage(name, charsets, n, ratio, alphabet, latin, **kw)


_CYRILLIC_RU = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
_CYRILLIC_BG = "абвгдежзийклмнопрстуфхцчшщъьюяѝ"
_GREEK = "αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋΐΰ"
_HEBREW = _range(0x05D0, 0x05EA) + _range(0x05B0, 0x05BD) + "\u05BF\u05C1\u05C2\u05C4\u05C5\u05C7" \
    + _range(0x05F0, 0x05F2)
_THAI = _range(0x0E01, 0x0E3A) + _range(0x0E40, 0x0E4E)
_ARABIC = _range(0x0621, 0x063A) + _range(0x0640, 0x0652) + "\u0670\u067E\u0686\u0698\u06AF\u06A9\u06CC\u0679\u0688\u0691\u06BA\u06BE\u06C1\u06D2"

SINGLE_BYTE = [
    _sb("Russian", ["windows-1251", "koi8-r", "iso-8859-5", "x-mac-cyrillic", "ibm866", "ibm855"],
        64, 0.976601, _CYRILLIC_RU, latin=False),
    _sb("Greek", ["iso-8859-7", "windows-1253"], 46, 0.9584191, _GREEK, latin=False),
    _sb("Bulgarian", ["iso-8859-5", "windows-1251"], 64, 0.969392, _CYRILLIC_BG, latin=False),
    _sb("Hebrew", ["windows-1255"], 64, 0.984004, _HEBREW, latin=False),
    _sb("Thai", ["tis-620", "iso-8859-11"], 64, 0.88157207, _THAI, latin=False),
    _sb("French", ["iso-8859-1", "iso-8859-15", "windows-1252"], 38, 0.99705786, "àâæçéèêëîïôœùûüÿ"),
    _sb("Spanish", ["iso-8859-1", "iso-8859-15", "windows-1252"], 33, 0.99703854, "áéíóúüñ"),
    _sb("Hungarian", ["iso-8859-2", "windows-1250"], 32, 0.97482723, "áéíóöőúüű"),
    _sb("German", ["ibm850", "iso-8859-1", "windows-1252"], 31, 0.99340415, "äöüß"),
    _sb("Esperanto", ["iso-8859-3"], 35, 0.99429804, "ĉĝĥĵŝŭ"),
    _sb("Turkish", ["iso-8859-3", "iso-8859-9"], 36, 0.9918652, "çğıöşüâîû",
        case_folds={"İ": "i", "I": "ı"}),
    _sb("Arabic", ["iso-8859-6", "windows-1256"], 64, 0.9696025, _ARABIC, latin=False),
    _sb("Vietnamese", ["viscii", "windows-1258"], 55, 0.9321889, _vietnamese()[len(ASCII):]),
    _sb("Danish", ["iso-8859-15", "iso-8859-1", "windows-1252"], 30, 0.9968083, "æøåé"),
    _sb("Lithuanian", ["iso-8859-13", "iso-8859-10", "iso-8859-4"], 38, 0.99287105, "ąčęėįšųūž"),
    _sb("Latvian", ["iso-8859-13", "iso-8859-10", "iso-8859-4"], 39, 0.9904102, "āčēģīķļņšūžōŗ"),
    _sb("Portuguese", ["iso-8859-1", "iso-8859-9", "iso-8859-15", "windows-1252"], 38, 0.99531794,
        "áâãàçéêíóôõúü"),
    _sb("Maltese", ["iso-8859-3"], 31, 0.9959116, "ċġħżàèìòùî"),
    _sb("Czech", ["windows-1250", "iso-8859-2", "x-mac-ce", "ibm852"], 41, 0.97860354, "áčďéěíňóřšťúůýž"),
    _sb("Slovak", ["windows-1250", "iso-8859-2", "x-mac-ce", "ibm852"], 45, 0.9733304, "áäčďéíĺľňóôŕšťúýž"),
    _sb("Polish", ["windows-1250", "iso-8859-2", "iso-8859-13", "iso-8859-16", "x-mac-ce", "ibm852"],
        37, 0.9894532, "ąćęłńóśźż"),
    _sb("Finnish", ["iso-8859-1", "iso-8859-4", "iso-8859-9", "iso-8859-13", "iso-8859-15", "windows-1252"],
        30, 0.99853784, "äöåšž"),
    _sb("Italian", ["iso-8859-1", "iso-8859-3", "iso-8859-9", "iso-8859-15", "windows-1252"], 34, 0.99894845,
        "àèéìíîòóùú"),
    _sb("Croatian", ["windows-1250", "iso-8859-2", "iso-8859-13", "iso-8859-16", "x-mac-ce", "ibm852"],
        31, 0.99897313, "čćđšž"),
    _sb("Estonian", ["windows-1252", "windows-1257", "iso-8859-4", "iso-8859-13", "iso-8859-15"], 33,
        0.99727213, "äöõüšž"),
    _sb("Irish", ["iso-8859-1", "iso-8859-9", "iso-8859-15", "windows-1252"], 31, 0.9974077, "áéíóú"),
    _sb("Romanian", ["windows-1250", "iso-8859-2", "iso-8859-16", "ibm852"], 33, 0.99776256, "ăâîșțşţ",
        interchangeable=[("ș", "ş"), ("ț", "ţ")]),
    _sb("Slovene", ["windows-1250", "iso-8859-2", "iso-8859-16", "x-mac-ce", "ibm852"], 29, 0.9983524,
        "čšžćđ"),
    _sb("Swedish", ["iso-8859-1", "iso-8859-4", "iso-8859-9", "iso-8859-15", "windows-1252"], 31, 0.9973235,
        "åäöé"),
]

SINGLE_BYTE_BY_NAME = {lang.name: lang for lang in SINGLE_BYTE}


def _is_han(c):
    o = ord(c)
    return 0x4E00 <= o <= 0x9FFF or 0x3400 <= o <= 0x4DBF or 0xF900 <= o <= 0xFAFF or 0x20000 <= o <= 0x2FFFF


def _is_kana(c):
    o = ord(c)
    return 0x3041 <= o <= 0x30FF or 0x31F0 <= o <= 0x31FF or 0xFF66 <= o <= 0xFF9F


def _is_hangul(c):
    o = ord(c)
    return 0xAC00 <= o <= 0xD7A3 or 0x1100 <= o <= 0x11FF or 0x3130 <= o <= 0x318F


class CjkLanguage:
    """CJK text carries Latin words (names, commands) that the multi-byte probers skip: ASCII
    letters belong to the alphabet, and a line needs as many CJK letters as ASCII ones."""

    def __init__(self, name, in_script):
        self.name = name
        self.in_script = in_script
        self.latin = False
        self.interchangeable = ()

    def in_alphabet(self, ch):
        return ("a" <= ch <= "z") or ("A" <= ch <= "Z") or self.in_script(ch)


CJK = [
    CjkLanguage("Chinese-Simplified", _is_han),
    CjkLanguage("Chinese-Traditional", _is_han),
    CjkLanguage("Japanese", lambda c: _is_han(c) or _is_kana(c)),
    CjkLanguage("Korean", lambda c: _is_hangul(c) or _is_han(c)),
]
CJK_BY_NAME = {lang.name: lang for lang in CJK}

# Rank tables: name, length, the charset (iconv) the index comes from, the language counted.
RANK_TABLES = [
    ("EucKr", 2352, "EUC-KR", "euc-kr", "Korean"),
    ("Sjis", 4368, "EUC-JP", "euc-jp", "Japanese"),
    ("Big5", 5376, "BIG5", "big5", "Chinese-Traditional"),
    ("EucTw", 5376, "EUC-TW", "euc-tw", "Chinese-Traditional"),
    ("Gb18030", 3760, "GB2312", "gb18030", "Chinese-Simplified"),
]


# Text read only for the evaluation's negative set (never modelled).
NEGATIVE = ("English",)


def all_language_names():
    return [lang.name for lang in SINGLE_BYTE] + [lang.name for lang in CJK]


def language(name):
    return SINGLE_BYTE_BY_NAME.get(name) or CJK_BY_NAME[name]
