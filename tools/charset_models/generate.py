#!/usr/bin/python3
"""Generates the charset detector's statistical tables from plain text found in Debian packages.

    generate.py lock            resolve the packages of sources.py, download them and write corpora.lock
    generate.py [generate]      fetch the packages pinned in corpora.lock, build every table and write
                                charset_detection/models/generated/
    generate.py check           the same, written into the scratch folder and compared with the
                                committed sources (exit status 1 on any difference)

Packages are downloaded with `apt-get download NAME=VERSION` into the scratch folder (default
build/charset_models, git-ignored), checked against the lock and unpacked with dpkg-deb; nothing
is installed except the tools the readers run (groff, tesseract's dictionary tools).
"""

import argparse
import collections
import fnmatch
import hashlib
import json
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import emit  # noqa: E402
import extract  # noqa: E402
import iconvlib  # noqa: E402
import languages  # noqa: E402
import sources  # noqa: E402
import tables  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LOCK = os.path.join(HERE, "corpora.lock")
GENERATED = os.path.join(ROOT, "charset_detection", "models", "generated")
COMMAND = "python3 tools/charset_models/generate.py"

SECOND_CATEGORY_SHARE = 0.9995   # category 2 up to this cumulative share of pairs
HIRAGANA_MAX_ZERO_SHARE = 0.02   # category-0 share allowed on the validation slice
HELD_OUT_MODULUS = 10            # one unit in ten is held out
ENCODE_BLOCK = 400               # lines encoded per iconv call before falling back to single lines


def log(message):
    print(message, file=sys.stderr, flush=True)


def fail(message):
    log("error: " + message)
    sys.exit(2)


# ---------------------------------------------------------------------------------------------
# Lock file

class UseEntry:
    def __init__(self, language, fmt, encoding, pattern, files=0, digest=""):
        self.language, self.fmt, self.encoding, self.pattern = language, fmt, encoding, pattern
        self.files, self.digest = files, digest


class Package:
    def __init__(self, name, version="", arch="", sha256="", size=0):
        self.name, self.version, self.arch, self.sha256, self.size = name, version, arch, sha256, size
        self.uses = []


LOCK_HEADER = """\
# Debian 12 packages whose text the charset-model generator reads, pinned.
# package NAME VERSION ARCHITECTURE SHA256-OF-DEB SIZE
#   use LANGUAGE FORMAT ENCODING PATTERN FILES SHA256-OF-FILE-LIST
# FILES counts the files the pattern selects; the digest covers their sorted paths, one per line.
# Written by `generate.py lock`; regenerate the tables and rerun the evaluation after changing it.
"""


def read_lock(path):
    packages = []
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split()
        if fields[0] == "package" and len(fields) == 6:
            packages.append(Package(fields[1], fields[2], fields[3], fields[4], int(fields[5])))
        elif fields[0] == "use" and len(fields) == 7 and packages:
            packages[-1].uses.append(UseEntry(fields[1], fields[2], fields[3], fields[4], int(fields[5]), fields[6]))
        else:
            fail(f"{path}:{number}: cannot read this line")
    return packages


def write_lock(path, packages):
    with open(path, "w", encoding="utf-8") as out:
        out.write(LOCK_HEADER)
        for p in packages:
            out.write(f"package {p.name} {p.version} {p.arch} {p.sha256} {p.size}\n")
            for u in p.uses:
                out.write(f"  use {u.language} {u.fmt} {u.encoding} {u.pattern} {u.files} {u.digest}\n")


# ---------------------------------------------------------------------------------------------
# Packages

def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def ensure_tools():
    missing = sorted({pkg for tool, pkg in sources.TOOLS.items() if shutil.which(tool) is None})
    if missing:
        log("installing " + " ".join(missing))
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "update"], stdout=subprocess.DEVNULL, env=env)
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + missing, check=True, env=env,
                       stdout=subprocess.DEVNULL)
    for tool in ("apt-get", "dpkg-deb"):
        if shutil.which(tool) is None:
            fail(f"{tool} is needed")


def _apt_download(package, folder):
    return subprocess.run(["apt-get", "download", f"{package.name}={package.version}"], cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def download(package, scratch):
    """Fetches NAME=VERSION into scratch/debs, checks it and unpacks it into
    scratch/root/NAME-DIGEST (the first 16 hex digits of the .deb's SHA-256)."""
    debs = os.path.join(scratch, "debs")
    os.makedirs(debs, exist_ok=True)
    prefix = package.name + "_"
    existing = [f for f in os.listdir(debs) if f.startswith(prefix) and f.endswith(".deb")]
    deb = os.path.join(debs, existing[0]) if len(existing) == 1 else None
    if deb is None or (package.sha256 and sha256_file(deb) != package.sha256):
        for f in existing:
            os.remove(os.path.join(debs, f))
        result = _apt_download(package, debs)
        if result.returncode != 0:
            # A fresh machine may lack the package lists: refresh them once and try again.
            subprocess.run(["apt-get", "update"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            result = _apt_download(package, debs)
        if result.returncode != 0:
            fail(f"the pinned version {package.version} of {package.name} is no longer downloadable "
                 f"(apt-get: {result.stderr.decode(errors='replace').strip()}); "
                 "pick another version with `generate.py lock`, then regenerate and rerun the evaluation")
        existing = [f for f in os.listdir(debs) if f.startswith(prefix) and f.endswith(".deb")]
        if len(existing) != 1:
            fail(f"apt-get download left {len(existing)} files for {package.name}")
        deb = os.path.join(debs, existing[0])
    digest = sha256_file(deb)
    if package.sha256 and digest != package.sha256:
        fail(f"{package.name} {package.version}: SHA-256 {digest} differs from the lock's {package.sha256}")
    root = os.path.join(scratch, "root", f"{package.name}-{digest[:16]}")
    if not os.path.isdir(root):
        tmp = root + ".part"
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        subprocess.run(["dpkg-deb", "-x", deb, tmp], check=True)
        os.rename(tmp, root)
    return deb, digest, root


def select_files(root, use):
    """Regular files under root that the entry reads, as sorted relative paths."""
    selected = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            if os.path.islink(full) or not os.path.isfile(full) or os.path.getsize(full) == 0:
                continue
            if fnmatch.fnmatchcase(rel, use.pattern) and extract.wanted(use.fmt, rel):
                selected.append(rel)
    selected.sort()
    return selected


def list_digest(paths):
    return hashlib.sha256("\n".join(paths).encode("utf-8")).hexdigest()


def command_lock(args):
    ensure_tools()
    packages = {}
    order = []
    for name, language, fmt, encoding, pattern in sources.SOURCES:
        if name not in packages:
            packages[name] = Package(name)
            order.append(name)
        packages[name].uses.append(UseEntry(language, fmt, encoding, pattern))
    for name in order:
        p = packages[name]
        policy = subprocess.run(["apt-cache", "policy", name], stdout=subprocess.PIPE, check=True).stdout.decode()
        match = re.search(r"Candidate: (\S+)", policy)
        if not match or match.group(1) == "(none)":
            fail(f"{name} is not available")
        p.version = match.group(1)
        show = subprocess.run(["apt-cache", "show", f"{name}={p.version}"], stdout=subprocess.PIPE,
                              check=True).stdout.decode()
        p.arch = re.search(r"^Architecture: (\S+)", show, re.M).group(1)
        deb, p.sha256, root = download(p, args.scratch)
        p.size = os.path.getsize(deb)
        for u in p.uses:
            files = select_files(root, u)
            if not files:
                fail(f"{name}: no file matches {u.pattern}")
            u.files, u.digest = len(files), list_digest(files)
        log(f"{name} {p.version}: " + ", ".join(f"{u.language} {u.files}" for u in p.uses))
    write_lock(LOCK, [packages[n] for n in order])
    log(f"wrote {LOCK}")


# ---------------------------------------------------------------------------------------------
# Text

CODE_MARKERS = re.compile(r"[{}<>\\]|://|\$\(|==|&&|\|\||->|\(\);")


def in_alphabet(lang, ch):
    if isinstance(lang, languages.CjkLanguage):
        return lang.in_alphabet(ch)
    return lang.fold(ch) in lang.alphabet or ch.lower() in lang.alphabet


def clean_line(line, lang):
    """The normalised line, or None when it is mostly ASCII, code or markup, or not the language."""
    line = unicodedata.normalize("NFC", " ".join(line.split()))
    if not line or CODE_MARKERS.search(line):
        return None
    letters = [c for c in line if unicodedata.category(c)[0] in "LM"]
    nonspace = sum(1 for c in line if not c.isspace())
    if not letters or len(letters) < 0.6 * nonspace:
        return None
    inside = [c for c in letters if in_alphabet(lang, c)]
    if len(inside) < 0.9 * len(letters):
        return None
    wide = sum(1 for c in inside if ord(c) >= 0x80)
    if wide == 0 or (isinstance(lang, languages.CjkLanguage) and 2 * wide < len(letters)):
        return None
    return line


def clean_ascii_line(line):
    """A line of the negative set: ASCII only, white space collapsed."""
    line = " ".join(line.split())
    return line if line and line.isascii() else None


def unit_hash(salt, key):
    return int.from_bytes(hashlib.sha256((salt + key).encode("utf-8")).digest()[:8], "big")


def is_held_out(key):
    return unit_hash("held-out:", key) % HELD_OUT_MODULUS == 0


def is_validation(key):
    return unit_hash("validation:", key) % HELD_OUT_MODULUS == 0


class Corpus:
    """Per language: training and held-out lines (deduplicated across both), and the Japanese
    validation slice taken from the training units."""

    def __init__(self):
        self.train = collections.defaultdict(list)
        self.held_out = collections.defaultdict(list)
        self.validation = collections.defaultdict(list)
        self.seen = collections.defaultdict(set)
        self.units = collections.Counter()
        self.dropped = collections.Counter()

    def add_unit(self, language, key, lines, dropped):
        """lines: the unit's cleaned lines (see clean_unit)."""
        negative = language in languages.NEGATIVE
        held_out = negative or is_held_out(key)
        validation = not held_out and is_validation(key)
        self.units[language] += 1
        self.dropped[language] += dropped
        for line in lines:
            if line in self.seen[language]:
                continue
            self.seen[language].add(line)
            if held_out:
                self.held_out[language].append(line)
            elif validation:
                self.validation[language].append(line)
            else:
                self.train[language].append(line)

    def training(self, language):
        """Every training line (the validation slice is part of the training files)."""
        return self.train[language] + self.validation[language]


def read_and_clean(task):
    """Runs in a reader process: the file's units with their cleaned lines and drop counts."""
    language, read_task = task
    negative = language in languages.NEGATIVE
    lang = None if negative else languages.language(language)
    result = []
    for suffix, lines in extract.read(read_task):
        kept = []
        dropped = 0
        for raw in lines:
            line = clean_ascii_line(raw) if negative else clean_line(raw, lang)
            if line is not None:
                kept.append(line)
            elif raw.strip():
                dropped += 1
        result.append((suffix, kept, dropped))
    return result


def build_corpus(packages, scratch, jobs):
    tasks = []
    for p in packages:
        deb, digest, root = download(p, scratch)
        for u in p.uses:
            files = select_files(root, u)
            if len(files) != u.files or list_digest(files) != u.digest:
                fail(f"{p.name}: the files matching {u.pattern} differ from the lock "
                     f"({len(files)} files, lock {u.files})")
            for rel in files:
                tasks.append((u.language, p.name, rel, (u.fmt, os.path.join(root, rel), u.encoding)))
    log(f"reading {len(tasks)} files")
    corpus = Corpus()
    with multiprocessing.Pool(jobs) as pool:
        work = [(t[0], t[3]) for t in tasks]
        for (language, name, rel, _), units in zip(tasks, pool.imap(read_and_clean, work, 4)):
            for suffix, lines, dropped in units:
                corpus.add_unit(language, f"{name}/{rel}{suffix}", lines, dropped)
    return corpus


def write_text(corpus, scratch):
    folder = os.path.join(scratch, "text")
    os.makedirs(folder, exist_ok=True)
    for name in languages.NEGATIVE:
        with open(os.path.join(folder, f"{name}.negative.txt"), "w", encoding="utf-8") as out:
            out.write("".join(line + "\n" for line in corpus.held_out[name]))
    for name in languages.all_language_names():
        kinds = [("train", corpus.training(name)), ("held-out", corpus.held_out[name])]
        if corpus.validation[name]:
            # Part of the training text; the evaluation checks the hiragana threshold on the
            # Japanese slice, the one the threshold is chosen on.
            kinds.append(("validation", corpus.validation[name]))
        for kind, lines in kinds:
            with open(os.path.join(folder, f"{name}.{kind}.txt"), "w", encoding="utf-8") as out:
                out.write("".join(line + "\n" for line in lines))


# ---------------------------------------------------------------------------------------------
# Single-byte models

def charset_views(lang, charset, lines):
    """Each line the charset can encode, encoded (interchangeable letters written in the form the
    charset holds) and passed through the single-byte group's filter; concatenated, one newline
    between lines."""
    iconv_name = languages.ICONV_NAMES[charset]
    replacements = []
    for kept, other in lang.interchangeable:
        for a, b in ((kept, other), (kept.upper(), other.upper())):
            if iconvlib.encode(a, iconv_name) is None and iconvlib.encode(b, iconv_name) is not None:
                replacements.append((a, b))
            elif iconvlib.encode(b, iconv_name) is None and iconvlib.encode(a, iconv_name) is not None:
                replacements.append((b, a))
    encoded = []
    encodable = 0
    for start in range(0, len(lines), ENCODE_BLOCK):
        block = lines[start:start + ENCODE_BLOCK]
        if replacements:
            block = [_replace_all(line, replacements) for line in block]
        data = iconvlib.encode("\n".join(block), iconv_name)
        if data is not None:
            encoded.append(data)
            encodable += len(block)
            continue
        for line in block:
            data = iconvlib.encode(line, iconv_name)
            if data is not None:
                encoded.append(data)
                encodable += 1
    filtered = tables.filter_without_english_letters(b"\n".join(encoded))
    return filtered, encodable


def _replace_all(line, replacements):
    for a, b in replacements:
        line = line.replace(a, b)
    return line


def count_pairs(data, order_map, sample_size):
    pairs = collections.Counter()
    for (a, b), n in collections.Counter(zip(data, data[1:])).items():
        oa, ob = order_map[a], order_map[b]
        if oa < sample_size and ob < sample_size:
            pairs[(oa, ob)] += n
    return pairs


def build_single_byte(lang, train, held_out):
    views = {}
    letter_counts = collections.Counter()
    letters = set()
    stats = {"charsets": {}}
    for charset in lang.charsets:
        chars = iconvlib.byte_table(languages.ICONV_NAMES[charset])
        data, encodable = charset_views(lang, charset, train)
        views[charset] = data
        stats["charsets"][charset] = {"encodable_lines": encodable}
        for b, n in collections.Counter(data).items():
            if tables.class_code(chars[b]) is None:
                letter_counts[lang.fold(chars[b])] += n
        letters.update(lang.fold(ch) for ch in chars if tables.class_code(ch) is None)
    orders = tables.letter_orders(letter_counts, letters, lang.sample_size)
    maps = {}
    pairs = collections.Counter()
    for charset in lang.charsets:
        chars = iconvlib.byte_table(languages.ICONV_NAMES[charset])
        maps[charset] = tables.char_to_order_map(chars, lang.fold, orders)
        pairs.update(count_pairs(views[charset], maps[charset], lang.sample_size))
    categories = tables.category_cut(pairs, lang.ratio, SECOND_CATEGORY_SHARE)
    matrix = tables.matrix_bytes(categories, lang.sample_size)

    def share3(pair_counts):
        total = sum(pair_counts.values())
        good = sum(n for p, n in pair_counts.items() if categories.get(p) == 3)
        return good / total if total else 0.0

    held_pairs = collections.Counter()
    for charset in lang.charsets:
        data, _ = charset_views(lang, charset, held_out)
        held_pairs.update(count_pairs(data, maps[charset], lang.sample_size))
    ranked = sorted(orders, key=lambda ch: orders[ch])
    stats.update({
        "letters": len(letters),
        "frequent_letters": "".join(ranked[:lang.sample_size]),
        "letters_past_249": max(0, len(orders) - tables.MAX_LETTER_ORDER - 1),
        "train_pairs": sum(pairs.values()), "held_out_pairs": sum(held_pairs.values()),
        "train_category3_share": share3(pairs), "held_out_category3_share": share3(held_pairs),
        "category_counts": dict(collections.Counter(categories.values())),
    })
    return maps, matrix, stats


# ---------------------------------------------------------------------------------------------
# CJK tables

def cjk_index_counts(char_counts, iconv_name, order_name):
    """index -> count over the two-byte characters of the text (index by the analyser's GetOrder),
    plus the counts of every character GetOrder counts (index may lie past the table)."""
    get_order = tables.GET_ORDER[order_name]
    counts = collections.Counter()
    for ch, n in char_counts.items():
        if ord(ch) < 0x80:
            continue
        data = iconvlib.encode(ch, iconv_name)
        if data is None or len(data) != 2:
            continue
        index = get_order(data[0], data[1])
        if index >= 0:
            counts[index] += n
    return counts


def build_rank_table(length, iconv_name, order_name, train, held_out):
    counts = cjk_index_counts(collections.Counter("".join(train)), iconv_name, order_name)
    table = tables.rank_table({i: n for i, n in counts.items() if i < length}, length)
    held = cjk_index_counts(collections.Counter("".join(held_out)), iconv_name, order_name)
    total = sum(held.values())
    frequent = sum(n for i, n in held.items() if i < length and table[i] < 512)
    train_total = sum(counts.values())
    train_frequent = sum(n for i, n in counts.items() if i < length and table[i] < 512)
    stats = {
        "train_characters": train_total, "held_out_characters": total,
        "train_ratio": train_frequent / (train_total - train_frequent) if train_total > train_frequent else None,
        "held_out_ratio": frequent / (total - frequent) if total > frequent else None,
        "seen_indexes": sum(1 for i in counts if i < length),
    }
    return table, stats


def build_hiragana(train, validation, held_out):
    train_counts = tables.hiragana_pairs("\n".join(train))
    validation_counts = tables.hiragana_pairs("\n".join(validation))
    held_counts = tables.hiragana_pairs("\n".join(held_out))
    k = tables.choose_threshold(train_counts, validation_counts, HIRAGANA_MAX_ZERO_SHARE)
    table = tables.hiragana_categories(train_counts, k)

    def zero_share(counts):
        total = sum(counts.values())
        zero = sum(n for (a, b), n in counts.items() if table[a * tables.HIRAGANA_COUNT + b] == 0)
        return zero / total if total else 0.0

    stats = {"threshold": k, "train_pairs": sum(train_counts.values()),
             "validation_pairs": sum(validation_counts.values()), "held_out_pairs": sum(held_counts.values()),
             "validation_zero_share": zero_share(validation_counts), "held_out_zero_share": zero_share(held_counts)}
    return table, stats


# ---------------------------------------------------------------------------------------------

def provenance_lines(lock_path):
    git = ["git", "-C", ROOT]
    code = "tools/charset_models/*.py"
    commit = subprocess.run(git + ["log", "-1", "--format=%H", "--", code],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().strip() or "none"
    dirty = subprocess.run(git + ["diff", "--quiet", "HEAD", "--", code], stderr=subprocess.DEVNULL).returncode != 0
    return [
        f"generator commit {commit}{' (with uncommitted changes)' if dirty else ''}",
        f"corpora.lock SHA-256 {sha256_file(lock_path)}",
        f"command line: {COMMAND}",
        f"Unicode {unicodedata.unidata_version} (character data), glibc {iconvlib.glibc_version()} iconv",
    ]


def command_generate(args, out_dir):
    started = time.time()
    if not os.path.exists(LOCK):
        fail(f"{LOCK} is missing: run `generate.py lock` first")
    packages = read_lock(LOCK)
    ensure_tools()
    corpus = build_corpus(packages, args.scratch, args.jobs)
    write_text(corpus, args.scratch)
    stats = {"languages": {}, "rank_tables": {}}
    for name in languages.all_language_names():
        train, held = corpus.training(name), corpus.held_out[name]
        stats["languages"][name] = {
            "train_lines": len(train), "held_out_lines": len(held),
            "train_bytes": sum(len(l.encode("utf-8")) + 1 for l in train),
            "held_out_bytes": sum(len(l.encode("utf-8")) + 1 for l in held),
            "units": corpus.units[name], "dropped_lines": corpus.dropped[name]}
    stats["negative"] = {name: {"lines": len(corpus.held_out[name]),
                                "bytes": sum(len(l) + 1 for l in corpus.held_out[name])}
                         for name in languages.NEGATIVE}
    models = []
    for lang in languages.SINGLE_BYTE:
        log(f"model {lang.name}")
        maps, matrix, lang_stats = build_single_byte(lang, corpus.training(lang.name), corpus.held_out[lang.name])
        stats["languages"][lang.name].update(lang_stats)
        models.append((lang, maps, matrix))
    ranks = []
    for name, length, iconv_name, order_name, language in languages.RANK_TABLES:
        log(f"rank table {name}")
        table, table_stats = build_rank_table(length, iconv_name, order_name, corpus.training(language),
                                              corpus.held_out[language])
        stats["rank_tables"][name] = table_stats
        ranks.append((name, table))
    context, stats["hiragana"] = build_hiragana(corpus.train["Japanese"], corpus.validation["Japanese"],
                                                corpus.held_out["Japanese"])
    provenance = provenance_lines(LOCK)
    emit.write_sources(out_dir, provenance, ranks, context, models)
    stats["provenance"] = provenance
    stats["seconds"] = round(time.time() - started, 1)
    with open(os.path.join(args.scratch, "stats.json"), "w", encoding="utf-8") as out:
        json.dump(stats, out, indent=1, ensure_ascii=False, sort_keys=True)
    log(f"done in {stats['seconds']} s; statistics in {os.path.join(args.scratch, 'stats.json')}")


def command_check(args):
    out_dir = os.path.join(args.scratch, "generated")
    shutil.rmtree(out_dir, ignore_errors=True)
    command_generate(args, out_dir)
    committed = sorted(os.listdir(GENERATED)) if os.path.isdir(GENERATED) else []
    fresh = sorted(os.listdir(out_dir))
    different = sorted(set(committed) ^ set(fresh))
    for name in sorted(set(committed) & set(fresh)):
        if open(os.path.join(GENERATED, name), "rb").read() != open(os.path.join(out_dir, name), "rb").read():
            different.append(name)
    if different:
        log("differs from the committed sources: " + ", ".join(different))
        log(f"compare with: diff -r {GENERATED} {out_dir}")
        sys.exit(1)
    log("the regenerated sources are identical to the committed ones")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", nargs="?", default="generate", choices=["generate", "check", "lock"])
    parser.add_argument("--scratch", default=os.path.join(ROOT, "build", "charset_models"),
                        help="download and work folder (default: build/charset_models)")
    parser.add_argument("--jobs", type=int, default=4, help="parallel readers (default 4)")
    args = parser.parse_args()
    args.scratch = os.path.abspath(args.scratch)
    os.makedirs(args.scratch, exist_ok=True)
    if args.command == "lock":
        command_lock(args)
    elif args.command == "check":
        command_check(args)
    else:
        command_generate(args, GENERATED)


if __name__ == "__main__":
    main()
