"""Unit tests of the generator's pure steps on tiny inputs (run by CTest)."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import extract  # noqa: E402
import iconvlib  # noqa: E402
import languages  # noqa: E402
import tables  # noqa: E402
from generate import clean_line  # noqa: E402


class ClassCodes(unittest.TestCase):
    def test_decoded_bytes_get_their_class(self):
        chars = iconvlib.byte_table("CP1251")
        cases = {0x98: 255, 0x00: 254, 0x1B: 254, 0x0D: 252, 0x0A: 252, 0x35: 251, 0x2C: 253, 0xAB: 253,
                 0x24: 253, 0x20: 250, 0xA0: 250, 0xAD: 250}
        for byte, code in cases.items():
            with self.subTest(byte=hex(byte)):
                self.assertEqual(tables.class_code(chars[byte]), code)
        self.assertIsNone(tables.class_code(chars[0xE0]))  # а is a letter

    def test_marks_are_letters(self):
        self.assertIsNone(tables.class_code("\u0E48"))  # Thai tone mark
        self.assertIsNone(tables.class_code("\u0323"))  # combining dot below
        self.assertEqual(tables.class_code("\u0E51"), 251)  # Thai digit one

    def test_windows_1258_spells_tone_marks_as_combining_bytes(self):
        self.assertEqual(iconvlib.encode("ệ", "CP1258"), b"\xea\xf2")
        self.assertEqual(iconvlib.byte_table("CP1258")[0xF2], "\u0323")


class Filter(unittest.TestCase):
    def test_keeps_words_with_high_bytes(self):
        data = bytes([0x61, 0x62, 0x63, 0x20, 0x64, 0xE9, 0x66, 0x20, 0x67, 0x68])
        self.assertEqual(tables.filter_without_english_letters(data), bytes([0x64, 0xE9, 0x66, 0x20]))
        self.assertEqual(tables.filter_without_english_letters(b"plain ascii text"), b"")
        self.assertEqual(tables.filter_without_english_letters(b"x\xe9,\xe8"), b"x\xe9 \xe8")
        self.assertEqual(tables.filter_without_english_letters(b"1\xe92"), b"\xe9 ")


class GetOrder(unittest.TestCase):
    def test_index_spaces(self):
        cases = [
            ("euc-kr", 0xB0, 0xA1, 0), ("euc-kr", 0xC8, 0xFE, 2349), ("euc-kr", 0xAF, 0xA1, -1),
            ("gb18030", 0xB0, 0xA1, 0), ("gb18030", 0xD7, 0xFE, 3759), ("gb18030", 0xB0, 0x80, -1),
            ("euc-jp", 0xA1, 0xA1, 0), ("euc-jp", 0xA4, 0xA2, 3 * 94 + 1), ("euc-jp", 0x8E, 0xB1, -1),
            ("shift-jis", 0x81, 0x40, 0), ("shift-jis", 0x81, 0x7E, 62), ("shift-jis", 0x81, 0x80, 63),
            ("shift-jis", 0x82, 0xA0, 188 + 0xA0 - 0x41), ("shift-jis", 0xE0, 0x40, 188 * 31),
            ("shift-jis", 0xA0, 0x40, -1),
            ("big5", 0xA4, 0x40, 0), ("big5", 0xA4, 0xA1, 63), ("big5", 0xA5, 0x40, 157), ("big5", 0xA3, 0xA1, -1),
            ("euc-tw", 0xC4, 0xA1, 0), ("euc-tw", 0xFD, 0xFE, 57 * 94 + 93), ("euc-tw", 0xC3, 0xA1, -1),
        ]
        for name, b0, b1, expected in cases:
            with self.subTest(name=name, b0=hex(b0), b1=hex(b1)):
                self.assertEqual(tables.GET_ORDER[name](b0, b1), expected)

    def test_sjis_and_euc_jp_share_the_jis_index(self):
        for ch in "あ亜漢字語":
            euc = iconvlib.encode(ch, "EUC-JP")
            sjis = iconvlib.encode(ch, "SHIFT_JIS")
            self.assertEqual(tables.order_euc_jp(*euc), tables.order_sjis(*sjis), ch)


class Ranking(unittest.TestCase):
    def test_rank_table_orders_by_count_then_index_and_puts_unseen_last(self):
        table = tables.rank_table({3: 5, 1: 5, 4: 9, 0: 0}, 6)
        self.assertEqual(table, [3, 1, 4, 2, 0, 5])
        self.assertEqual(sorted(table), list(range(6)))

    def test_letter_orders_tie_by_code_point_and_clamp(self):
        orders = tables.letter_orders({"b": 2, "a": 2, "c": 7}, "abcd", 2)
        self.assertEqual(orders, {"c": 0, "a": 1, "b": 2, "d": 3})
        many = tables.letter_orders({}, [chr(0x100 + i) for i in range(260)], 10)
        self.assertEqual(max(many.values()), tables.MAX_LETTER_ORDER)

    def test_char_to_order_map_folds_case_and_interchangeable_forms(self):
        romanian = languages.SINGLE_BYTE_BY_NAME["Romanian"]
        orders = {"ș": 0, "a": 1}
        chars = [None] * 256
        chars[0x41], chars[0x61], chars[0xAA], chars[0xBA], chars[0x2E] = "A", "a", "Ş", "ş", "."
        result = tables.char_to_order_map(chars, romanian.fold, orders)
        self.assertEqual((result[0x41], result[0x61], result[0xAA], result[0xBA]), (1, 1, 0, 0))
        self.assertEqual((result[0x2E], result[0x00]), (253, 255))


class CategoryCut(unittest.TestCase):
    def test_category_three_reaches_the_ratio(self):
        counts = {(0, 0): 50, (0, 1): 30, (1, 0): 15, (1, 1): 4, (2, 2): 1}
        cut = tables.category_cut(counts, 0.8, 0.99)
        self.assertEqual(cut, {(0, 0): 3, (0, 1): 3, (1, 0): 2, (1, 1): 2, (2, 2): 1})
        cut = tables.category_cut(counts, 0.81, 0.99)
        self.assertEqual(cut[(1, 0)], 3)

    def test_ties_go_by_previous_then_current_order(self):
        cut = tables.category_cut({(1, 0): 1, (0, 1): 1, (0, 2): 1, (2, 0): 1}, 0.5, 0.75)
        self.assertEqual(cut, {(0, 1): 3, (0, 2): 3, (1, 0): 2, (2, 0): 1})

    def test_matrix_cells(self):
        self.assertEqual(tables.matrix_bytes({(0, 1): 3, (1, 0): 2}, 2), [0, 3, 2, 0])


class Hiragana(unittest.TestCase):
    def test_pairs_reset_at_other_characters(self):
        counts = tables.hiragana_pairs("あいう漢あい\nいう")
        self.assertEqual(counts, {(1, 3): 2, (3, 5): 2})

    def test_threshold_keeps_validation_zero_share_within_bound(self):
        train = {(0, 0): 100, (0, 1): 10, (1, 1): 2}
        validation = {(0, 0): 90, (0, 1): 9, (1, 1): 1}
        self.assertEqual(tables.choose_threshold(train, validation, 0.02), 10)
        self.assertEqual(tables.choose_threshold(train, validation, 0.0), 2)
        self.assertEqual(tables.choose_threshold(train, {(5, 5): 1}, 0.02), 1)

    def test_quintiles(self):
        train = {(0, i): 100 - i for i in range(10)}
        train[(1, 1)] = 1
        table = tables.hiragana_categories(train, 2)
        self.assertEqual([table[i] for i in range(10)], [5, 5, 4, 4, 3, 3, 2, 2, 1, 1])
        self.assertEqual(table[1 * 83 + 1], 0)


class Text(unittest.TestCase):
    def test_clean_line_keeps_the_language_and_drops_the_rest(self):
        russian = languages.SINGLE_BYTE_BY_NAME["Russian"]
        french = languages.SINGLE_BYTE_BY_NAME["French"]
        self.assertEqual(clean_line("  Мы   пишем  тесты сами. ", russian), "Мы пишем тесты сами.")
        self.assertIsNone(clean_line("Mostly English text with один word", russian))
        self.assertIsNone(clean_line("if (x) { return 0; }", french))
        self.assertIsNone(clean_line("Une ligne sans accent", french))
        self.assertEqual(clean_line("Une ligne écrite à la main", french), "Une ligne écrite à la main")
        self.assertEqual(clean_line("e\u0301te\u0301", french), "été")
        korean = languages.CJK_BY_NAME["Korean"]
        self.assertEqual(clean_line("LibreOffice 에서 새 텍스트 문서를 만듭니다.", korean),
                         "LibreOffice 에서 새 텍스트 문서를 만듭니다.")
        self.assertIsNone(clean_line("LibreOffice Writer 문서", korean))

    def test_mo_catalogue_message_strings(self):
        strings = [(b"", b"Content-Type: text/plain; charset=ISO-8859-2\n"), (b"Yes", b"Tak\xb3"),
                   (b"file", b"plik\x00pliki")]
        count = len(strings)
        offset = 28 + 16 * count
        blob, orig, trans = b"", [], []
        for table, index in ((orig, 0), (trans, 1)):
            for entry in strings:
                table.append((len(entry[index]), offset + len(blob)))
                blob += entry[index] + b"\0"
        data = struct.pack("<7I", 0x950412DE, 0, count, 28, 28 + 8 * count, 0, 0)
        data += b"".join(struct.pack("<2I", *e) for e in orig + trans) + blob
        self.assertEqual(extract.parse_mo(data), ["Tak\u0142", "plik\x00pliki"])


if __name__ == "__main__":
    unittest.main()
