"""Readers that turn the files of an unpacked package into units of text lines.

A unit is what the training/held-out split assigns as a whole: a whole document (manual page, help
page), or one entry of a collection (a fortune, a catalogue message, a word). Every reader returns
a list of (unit suffix, lines); the suffix is "" for a whole file, "#n" for the n-th entry."""

import gzip
import html.parser
import os
import re
import struct
import subprocess
import tempfile

import iconvlib


def decode_text(data, encoding):
    """Strict UTF-8 unless the source declares another encoding (converted with iconv)."""
    if encoding in ("-", "utf-8"):
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            return None
    return iconvlib.decode(data, encoding)


def read_man(path, encoding):
    data = open(path, "rb").read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    text = decode_text(data, encoding)
    if text is None or text.lstrip().startswith(".so "):
        return []
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
    result = subprocess.run(
        ["groff", "-Kutf-8", "-Tutf8", "-mandoc", "-rHY=0", "-rLL=300n", "-P-cbou"],
        input=text.encode("utf-8"), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, timeout=120)
    out = result.stdout.decode("utf-8", errors="replace")
    out = re.sub(r".\x08", "", out)
    return [("", out.split("\n"))]


class _HtmlText(html.parser.HTMLParser):
    BLOCK = {"p", "div", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "br", "tr", "td", "th",
             "dt", "dd", "dl", "title", "table", "section", "article", "header", "footer", "blockquote",
             "caption", "figcaption", "nav", "body", "head", "hr"}
    SKIP = {"script", "style", "pre", "code", "tt", "kbd", "samp", "var", "noscript", "svg"}
    SKIP_CLASSES = ("code", "literal", "screen", "programlisting", "input", "bascode", "pycode", "example")

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = []

    def handle_starttag(self, tag, attrs):
        if tag in self.BLOCK:
            self.parts.append("\n")
        classes = " ".join(v or "" for k, v in attrs if k == "class").lower()
        if self.skip and tag == self.skip[-1]:
            self.skip.append(tag)
        elif tag in self.SKIP or any(c in classes for c in self.SKIP_CLASSES):
            if tag not in ("br", "img", "hr", "input", "meta", "link"):
                self.skip.append(tag)
                self.parts.append(" ")

    def handle_endtag(self, tag):
        if self.skip and tag == self.skip[-1]:
            self.skip.pop()
        if tag in self.BLOCK:
            self.parts.append("\n")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def read_html(path, encoding):
    text = decode_text(open(path, "rb").read(), encoding)
    if text is None:
        return []
    parser = _HtmlText()
    parser.feed(text)
    parser.close()
    return [("", "".join(parser.parts).split("\n"))]


def parse_mo(data):
    """Message strings of a gettext catalogue (the header entry left out), decoded by its charset."""
    if len(data) < 28:
        return []
    magic = struct.unpack("<I", data[:4])[0]
    endian = "<" if magic == 0x950412DE else ">" if magic == 0xDE120495 else None
    if endian is None:
        raise ValueError("not a gettext catalogue")
    _, count, orig_offset, trans_offset = struct.unpack(endian + "4I", data[4:20])

    def entry(table, i):
        length, offset = struct.unpack(endian + "2I", data[table + 8 * i: table + 8 * i + 8])
        return data[offset:offset + length]

    charset = "UTF-8"
    messages = []
    for i in range(count):
        original = entry(orig_offset, i)
        translation = entry(trans_offset, i)
        if original == b"":
            match = re.search(rb"charset=([A-Za-z0-9_.:-]+)", translation)
            if match:
                charset = match.group(1).decode("ascii")
            continue
        messages.append(translation)
    texts = []
    for message in messages:
        if charset.upper() in ("UTF-8", "UTF8", "CHARSET"):
            text = message.decode("utf-8", errors="strict")
        else:
            text = iconvlib.decode(message, charset)
            if text is None:
                continue
        texts.append(text)
    return texts


def read_mo(path, encoding):
    units = []
    for i, text in enumerate(parse_mo(open(path, "rb").read())):
        lines = [line for part in text.split("\0") for line in part.split("\n")]
        units.append((f"#{i}", lines))
    return units


_SGR = re.compile(r"\x1b\[[0-9;]*m")


def read_fortune(path, encoding):
    text = decode_text(open(path, "rb").read(), encoding)
    if text is None:
        return []
    text = _SGR.sub("", text)  # colour escapes of terminal fortunes
    units = []
    entry = []
    for line in text.split("\n") + ["%"]:
        if line.strip() == "%" or line.strip() == "%%":
            if entry:
                units.append((f"#{len(units)}", entry))
            entry = []
        else:
            entry.append(line)
    return units


def read_tessdict(path, encoding):
    with tempfile.TemporaryDirectory() as tmp:
        prefix = os.path.join(tmp, "lang.")
        subprocess.run(["combine_tessdata", "-u", path, prefix], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        words = os.path.join(tmp, "words.txt")
        subprocess.run(["dawg2wordlist", prefix + "lstm-unicharset", prefix + "lstm-word-dawg", words], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = open(words, "rb").read().decode("utf-8")
    return [(f"#{i}", [w]) for i, w in enumerate(text.split("\n")) if w.strip()]


READERS = {"man": read_man, "html": read_html, "mo": read_mo, "fortune": read_fortune, "tessdict": read_tessdict}


def wanted(fmt, relpath):
    """Files a format reads among those its pattern matches."""
    name = os.path.basename(relpath)
    if fmt == "fortune":
        return not (name.endswith(".dat") or name.endswith(".u8") or "/off/" in relpath)
    if fmt == "man":
        return name.endswith(".gz")
    if fmt == "html":
        return name.endswith(".html")
    if fmt == "mo":
        return name.endswith(".mo")
    return True


def read(task):
    fmt, path, encoding = task
    return READERS[fmt](path, encoding)
