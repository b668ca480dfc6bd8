"""Pure steps of the generator: byte classes, the probers' byte filter and index spaces, ranking
and category cuts. Nothing here reads files or calls iconv."""

import re
import unicodedata

ILLEGAL, CONTROL, PUNCTUATION, LINE_BREAK, DIGIT, OTHER = 255, 254, 253, 252, 251, 250
MAX_LETTER_ORDER = 249


def class_code(ch):
    """Class code of a decoded byte (None = undefined byte), or None for a letter, which gets an order.
    Letters are L* and M* (Thai vowel and tone marks and combining tone marks count)."""
    if ch is None:
        return ILLEGAL
    cat = unicodedata.category(ch)
    if cat == "Cc":
        return LINE_BREAK if ch in "\r\n" else CONTROL
    if cat == "Nd":
        return DIGIT
    if cat[0] in "PS":
        return PUNCTUATION
    if cat[0] in "LM":
        return None
    return OTHER


_HIGH_WORD = re.compile(rb"[A-Za-z]*[\x80-\xff][A-Za-z\x80-\xff]*")


def filter_without_english_letters(data):
    """The single-byte group's filter: keeps the words (runs of ASCII letters and high bytes) that
    hold a high byte, each followed by one space except a word that ends the input."""
    out = bytearray()
    for match in _HIGH_WORD.finditer(data):
        out += match.group()
        if match.end() < len(data):
            out += b" "
    return bytes(out)


# The distribution analysers' index of a two-byte character (b0, b1); -1 = not counted.
def order_euc_kr(b0, b1):
    return 94 * (b0 - 0xB0) + b1 - 0xA1 if b0 >= 0xB0 else -1


def order_sjis(b0, b1):
    if 0x81 <= b0 <= 0x9F:
        order = 188 * (b0 - 0x81)
    elif 0xE0 <= b0 <= 0xEF:
        order = 188 * (b0 - 0xE0 + 31)
    else:
        return -1
    order += b1 - 0x40
    if b1 > 0x7F:
        order -= 1
    return order


def order_euc_jp(b0, b1):
    return 94 * (b0 - 0xA1) + b1 - 0xA1 if b0 >= 0xA0 else -1


def order_big5(b0, b1):
    if b0 < 0xA4:
        return -1
    return 157 * (b0 - 0xA4) + (b1 - 0xA1 + 63 if b1 >= 0xA1 else b1 - 0x40)


def order_euc_tw(b0, b1):
    return 94 * (b0 - 0xC4) + b1 - 0xA1 if b0 >= 0xC4 else -1


def order_gb18030(b0, b1):
    return 94 * (b0 - 0xB0) + b1 - 0xA1 if b0 >= 0xB0 and b1 >= 0xA1 else -1


GET_ORDER = {
    "euc-kr": order_euc_kr, "shift-jis": order_sjis, "euc-jp": order_euc_jp,
    "big5": order_big5, "euc-tw": order_euc_tw, "gb18030": order_gb18030,
}


def rank_table(counts, length):
    """counts: index -> count. Returns table[index] = rank: seen indexes by count descending (ties by
    index), then unseen ones by index; a permutation of 0..length-1."""
    seen = sorted((i for i in range(length) if counts.get(i, 0) > 0), key=lambda i: (-counts[i], i))
    unseen = [i for i in range(length) if counts.get(i, 0) <= 0]
    table = [0] * length
    for rank, index in enumerate(seen + unseen):
        table[index] = rank
    return table


def letter_orders(counts, letters, sample_size):
    """Orders of the letters: by count descending, then code point. The first sample_size are the
    frequent letters; orders past MAX_LETTER_ORDER are clamped to it (they never form pairs)."""
    ranked = sorted(set(letters), key=lambda ch: (-counts.get(ch, 0), ord(ch)))
    return {ch: min(i, MAX_LETTER_ORDER) for i, ch in enumerate(ranked)}


def char_to_order_map(byte_chars, fold, orders):
    """byte_chars: the character of each byte (None = undefined). Letters get the order of their
    folded form; everything else its class code."""
    result = []
    for ch in byte_chars:
        code = class_code(ch)
        result.append(orders[fold(ch)] if code is None else code)
    return result


def category_cut(pair_counts, ratio, second_share):
    """pair_counts: (previous, current) -> count. The most frequent pairs (ties by previous, then
    current order) get 3 until their share of all pairs reaches ratio, then 2 until the cumulative
    share reaches second_share, then 1; unseen pairs are 0 (absent from the result)."""
    total = sum(pair_counts.values())
    ordered = sorted((p for p, c in pair_counts.items() if c > 0), key=lambda p: (-pair_counts[p], p))
    result = {}
    cumulative = 0
    for pair in ordered:
        if cumulative < ratio * total:
            result[pair] = 3
        elif cumulative < second_share * total:
            result[pair] = 2
        else:
            result[pair] = 1
        cumulative += pair_counts[pair]
    return result


def matrix_bytes(categories, sample_size):
    cells = [0] * (sample_size * sample_size)
    for (prev, cur), cat in categories.items():
        cells[prev * sample_size + cur] = cat
    return cells


HIRAGANA_FIRST, HIRAGANA_COUNT = 0x3041, 83


def hiragana_pairs(text):
    """Counts of consecutive hiragana pairs (orders = code point - U+3041); other characters reset."""
    counts = {}
    prev = -1
    for ch in text:
        order = ord(ch) - HIRAGANA_FIRST
        if 0 <= order < HIRAGANA_COUNT:
            if prev >= 0:
                counts[(prev, order)] = counts.get((prev, order), 0) + 1
            prev = order
        else:
            prev = -1
    return counts


def zero_share(train_counts, test_counts, k):
    """Share of test pairs whose training count is below k (category 0)."""
    total = sum(test_counts.values())
    if total == 0:
        return 0.0
    zero = sum(c for p, c in test_counts.items() if train_counts.get(p, 0) < k)
    return zero / total


def choose_threshold(train_counts, validation_counts, max_zero_share):
    """The largest k >= 1 for which the validation pairs' category-0 share stays within the bound
    (k = 1 when even unseen pairs exceed it)."""
    best = 1
    for k in sorted({c for c in train_counts.values()} | {1}):
        if k < 1:
            continue
        if zero_share(train_counts, validation_counts, k) <= max_zero_share:
            best = max(best, k)
        else:
            break
    return best


def hiragana_categories(train_counts, k):
    """Pairs seen at least k times get 1-5 by quintile of their rank (most frequent fifth = 5, ties
    by previous, then current order); the rest 0. Returns the 83 x 83 table, row = previous."""
    kept = sorted((p for p, c in train_counts.items() if c >= k), key=lambda p: (-train_counts[p], p))
    table = [0] * (HIRAGANA_COUNT * HIRAGANA_COUNT)
    n = len(kept)
    for rank, (prev, cur) in enumerate(kept):
        table[prev * HIRAGANA_COUNT + cur] = 5 - (5 * rank) // n
    return table
