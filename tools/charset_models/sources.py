"""Which Debian packages feed which language, and how their files are read.

Each entry: (package, language, format, encoding, pattern). Formats: man (roff, rendered with groff),
html (markup stripped), mo (gettext catalogue: message strings only), fortune (split at "%" lines),
tessdict (the word list inside a tesseract language file). The encoding is the files' own where it
is not UTF-8. Patterns match paths inside the package (fnmatch; "*" crosses folders).
`generate.py lock` turns this list into corpora.lock; generation reads only the lock.
"""

def _iso_codes(language, code):
    return ("iso-codes", language, "mo", "-", f"usr/share/locale/{code}/LC_MESSAGES/*.mo")


def _lo_help(language, code):
    return (f"libreoffice-help-{code.lower()}", language, "html", "-", f"usr/share/libreoffice/help/{code}/*.html")


def _lo_l10n(language, code):
    return (f"libreoffice-l10n-{code.lower()}", language, "mo", "-",
            f"usr/lib/libreoffice/program/resource/{code}/LC_MESSAGES/*.mo")


def _man(package, language, code):
    return (package, language, "man", "-", f"usr/share/man/{code}/*.gz")


def _fortune(package, language, folder, encoding="-"):
    return (package, language, "fortune", encoding, f"usr/share/games/fortunes/{folder}*")


def _debref(language, code):
    return (f"debian-reference-{code}", language, "html", "-", f"usr/share/debian-reference/*.{code}.html")


def _maint(language, code):
    return (f"maint-guide-{code}", language, "html", "-", f"usr/share/doc/maint-guide-{code}/html/*.html")


SOURCES = [
    # Cyrillic, Greek, Hebrew, Thai, Arabic, Vietnamese
    _man("manpages-ru", "Russian", "ru"),
    _fortune("fortunes-ru", "Russian", "ru/"),
    _man("manpages-el", "Greek", "el"),
    _lo_help("Greek", "el"),
    _iso_codes("Greek", "el"),
    _fortune("fortunes-bg", "Bulgarian", "bg/"),
    _lo_l10n("Bulgarian", "bg"),
    _iso_codes("Bulgarian", "bg"),
    _lo_l10n("Hebrew", "he"),
    _iso_codes("Hebrew", "he"),
    _lo_l10n("Thai", "th"),
    _iso_codes("Thai", "th"),
    _lo_l10n("Arabic", "ar"),
    _iso_codes("Arabic", "ar"),
    _man("manpages-vi", "Vietnamese", "vi"),
    _lo_help("Vietnamese", "vi"),
    _iso_codes("Vietnamese", "vi"),
    # Latin script
    _man("manpages-fr", "French", "fr"),
    _debref("French", "fr"),
    _maint("French", "fr"),
    _man("manpages-es", "Spanish", "es"),
    _debref("Spanish", "es"),
    _maint("Spanish", "es"),
    _fortune("fortunes-es", "Spanish", "es/"),
    _man("manpages-hu", "Hungarian", "hu"),
    _iso_codes("Hungarian", "hu"),
    _lo_l10n("Hungarian", "hu"),
    _man("manpages-de", "German", "de"),
    _debref("German", "de"),
    _maint("German", "de"),
    _fortune("fortunes-de", "German", "de/"),
    _fortune("fortunes-eo-iso3", "Esperanto", "eo-iso3/", "ISO-8859-3"),
    _lo_l10n("Esperanto", "eo"),
    _iso_codes("Esperanto", "eo"),
    _man("manpages-tr", "Turkish", "tr"),
    _iso_codes("Turkish", "tr"),
    _man("manpages-da", "Danish", "da"),
    _iso_codes("Danish", "da"),
    _lo_l10n("Danish", "da"),
    _lo_l10n("Lithuanian", "lt"),
    _iso_codes("Lithuanian", "lt"),
    _lo_l10n("Latvian", "lv"),
    _iso_codes("Latvian", "lv"),
    _man("manpages-pt-br", "Portuguese", "pt_BR"),
    _debref("Portuguese", "pt"),
    _iso_codes("Portuguese", "pt"),
    ("tesseract-ocr-mlt", "Maltese", "tessdict", "-", "usr/share/tesseract-ocr/*/tessdata/mlt.traineddata"),
    _iso_codes("Maltese", "mt"),
    _man("manpages-cs", "Czech", "cs"),
    _fortune("fortunes-cs", "Czech", "cs/"),
    _iso_codes("Czech", "cs"),
    _lo_l10n("Slovak", "sk"),
    _iso_codes("Slovak", "sk"),
    _man("manpages-pl", "Polish", "pl"),
    _fortune("fortunes-pl", "Polish", "pl/"),
    _man("manpages-fi", "Finnish", "fi"),
    _iso_codes("Finnish", "fi"),
    _lo_l10n("Finnish", "fi"),
    _man("manpages-it", "Italian", "it"),
    _debref("Italian", "it"),
    _maint("Italian", "it"),
    _fortune("fortunes-it", "Italian", "it/"),
    _lo_l10n("Croatian", "hr"),
    _iso_codes("Croatian", "hr"),
    _lo_help("Estonian", "et"),
    _iso_codes("Estonian", "et"),
    _fortune("fortunes-ga", "Irish", "ga/"),
    _lo_l10n("Irish", "ga"),
    _iso_codes("Irish", "ga"),
    _man("manpages-ro", "Romanian", "ro"),
    _lo_l10n("Romanian", "ro"),
    _iso_codes("Romanian", "ro"),
    _lo_help("Slovene", "sl"),
    _iso_codes("Slovene", "sl"),
    _man("manpages-sv", "Swedish", "sv"),
    _iso_codes("Swedish", "sv"),
    _lo_l10n("Swedish", "sv"),
    # CJK
    _man("manpages-zh", "Chinese-Simplified", "zh_CN"),
    _debref("Chinese-Simplified", "zh-cn"),
    _maint("Chinese-Simplified", "zh-cn"),
    ("fortunes-zh", "Chinese-Simplified", "fortune", "-", "usr/share/games/fortunes/*"),
    _man("manpages-zh", "Chinese-Traditional", "zh_TW"),
    _debref("Chinese-Traditional", "zh-tw"),
    _maint("Chinese-Traditional", "zh-tw"),
    _iso_codes("Chinese-Traditional", "zh_TW"),
    _man("manpages-ja", "Japanese", "ja"),
    _debref("Japanese", "ja"),
    _maint("Japanese", "ja"),
    _lo_help("Korean", "ko"),
    _lo_l10n("Korean", "ko"),
    _iso_codes("Korean", "ko"),
    # The evaluation's negative set: ASCII-only English text.
    ("manpages", "English", "man", "-", "usr/share/man/man*/*.gz"),
]

# Debian tools the generator runs: program -> package.
TOOLS = {"groff": "groff-base", "combine_tessdata": "tesseract-ocr", "dawg2wordlist": "tesseract-ocr"}
