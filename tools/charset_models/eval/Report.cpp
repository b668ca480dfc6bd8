// File: tools/charset_models/eval/Report.cpp
#include "tools/charset_models/eval/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace CharsetEval {

namespace {

// The largest share of random, compressed or image samples allowed above 0.8, judged size by size.
constexpr double kNegativeBar = 0.01;
constexpr double kFalseAcceptanceBar = 0.01;
// The false-acceptance bar leaves out 64-byte samples.
constexpr size_t kFalseAcceptanceFrom = 256;
// The largest allowed distance between the held-out category-3 share and the member's typical
// ratio.
constexpr double kCategory3Tolerance = 0.02;
constexpr double kHiraganaBar = 0.02;
constexpr double kDecodeBar = 0.90;
constexpr size_t kDecodeBarSize = 1024;

// The charsets whose decode-equivalent top-1 at kDecodeBarSize bytes must reach kDecodeBar.
constexpr std::pair<std::string_view, std::string_view> kDecodeBarRows[] = {
    {"Russian", "windows-1251"}, {"Russian", "koi8-r"},       {"Greek", "windows-1253"},
    {"Hebrew", "windows-1255"},  {"Arabic", "windows-1256"},  {"Thai", "tis-620"},
    {"Japanese", "shift-jis"},   {"Japanese", "euc-jp"},      {"Chinese-Simplified", "gb18030"},
    {"Chinese-Traditional", "big5"}, {"Korean", "euc-kr"},
};

// The kinds judged by the first bar; English ASCII has a bar of its own.
constexpr std::string_view kBinaryKinds[] = {"random", "compressed", "image"};

// snprintf cuts anything longer than 63 characters; every format used here stays well inside that.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// One decimal place, and "-" when there is nothing to divide by: 3 of 8 gives "37.5%".
std::string Rate(size_t part, size_t whole) {
  if (whole == 0) return "-";
  return Format("%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

// Two decimal places, for the small rates the 1% bars are judged on: 1 of 2000 gives "0.05%".
std::string Rate2(size_t part, size_t whole) {
  if (whole == 0) return "-";
  return Format("%.2f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

// An empty whole gives 0, which would pass an upper bar, so each bar also requires samples > 0.
double Share(size_t part, size_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

std::string Confidence(float value) { return Format("%.3f", value); }

std::string Yes(bool met) { return met ? "met" : "**not met**"; }

// A linear search that returns the first match, or null when the language, charset and size have
// no row.
const PositiveRow* FindRow(const ReportData& data, std::string_view language, std::string_view charset, size_t size) {
  for (const PositiveRow& row : data.positives) {
    if (row.language == language && row.charset == charset && row.size == size) return &row;
  }
  return nullptr;
}

// Binary mode writes '\n' unchanged on every platform; a file that cannot be opened throws.
std::ofstream Open(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + path);
  return out;
}

// The rows follow the map's order, which is sorted by label. A charset that has no count leaves
// its cell empty rather than writing "0.0%". "other" sums the names outside `columns` except
// "none", and the row total includes "none".
void WriteConfusion(std::ostream& out, const Confusion& confusion, size_t size,
                    const std::vector<std::string>& columns) {
  std::vector<std::string> rows;
  for (const auto& [key, counts] : confusion) {
    if (key.second == size) rows.push_back(key.first);
  }
  out << "| sample \\ detected |";
  for (const std::string& c : columns) out << ' ' << c << " |";
  out << " other | none |\n|---|";
  // One right-aligned column per charset, plus "other" and "none".
  for (size_t i = 0; i < columns.size() + 2; ++i) out << "---:|";
  out << '\n';
  for (const std::string& row : rows) {
    const auto& counts = confusion.at({row, size});
    size_t total = 0, other = 0;
    for (const auto& [name, n] : counts) {
      total += n;
      if (name != "none" && std::find(columns.begin(), columns.end(), name) == columns.end()) other += n;
    }
    out << "| " << row << " (" << total << ") |";
    for (const std::string& c : columns) {
      auto it = counts.find(c);
      out << ' ' << (it == counts.end() ? std::string("") : Rate(it->second, total)) << " |";
    }
    auto none = counts.find("none");
    out << ' ' << (other ? Rate(other, total) : "") << " | " << (none == counts.end() ? "" : Rate(none->second, total))
        << " |\n";
  }
  out << '\n';
}

}  // namespace

// Every line has the 19 header fields. Text rows leave the last four empty. Negative rows put the
// kind in the language column and leave charset, thin and the eleven text-only fields empty. No
// field is quoted.
void WriteCsv(const std::string& path, const ReportData& data) {
  std::ofstream out = Open(path);
  out << "section,language,charset,size,thin,samples,dropped,exact_top1,decode_top1,no_detail,"
         "confidence_q1,confidence_median,confidence_q3,true_accept,false_accept,"
         "above_0_8,state_machine,byte_order_mark,ascii_1_0\n";
  for (const PositiveRow& r : data.positives) {
    out << "text," << r.language << ',' << r.charset << ',' << r.size << ',' << (r.thin ? "yes" : "no") << ','
        << r.samples << ',' << r.dropped << ',' << r.exact << ',' << r.decode << ',' << r.noDetail << ','
        << Format("%.4f", r.q1) << ',' << Format("%.4f", r.median) << ',' << Format("%.4f", r.q3) << ','
        << r.trueAccept << ',' << r.falseAccept << ",,,,\n";
  }
  for (const NegativeRow& r : data.negatives) {
    out << "negative," << r.kind << ",," << r.size << ",," << r.samples << ',' << r.dropped << ",,,,,,,,,"
        << r.above << ',' << r.stateMachine << ',' << r.byteOrderMark << ',' << r.ascii << '\n';
  }
}

// The bar rows are gathered in a string first because the Markdown prints them near the top,
// before the sections that detail them. The file is opened only after every bar has been judged,
// and the function returns whether all were met.
bool WriteMarkdown(const std::string& path, const ReportData& data) {
  std::ostringstream bars;
  bool allMet = true;
  // Each bar adds one table row and ANDs its result into the overall answer.
  auto bar = [&](const std::string& what, const std::string& figure, bool met) {
    bars << "| " << what << " | " << figure << " | " << Yes(met) << " |\n";
    allMet = allMet && met;
  };

  // Negative set: random and binary samples.
  {
    std::ostringstream figure;
    bool met = true;
    for (std::string_view kind : kBinaryKinds) {
      size_t worstSize = 0, worstAbove = 0, worstSamples = 0, machine = 0;
      // Starting below 0 means the first row of a kind is always taken as the worst, even at a
      // share of 0. The figure then names the size with the largest share.
      double worst = -1.0;
      for (const NegativeRow& r : data.negatives) {
        if (r.kind != kind) continue;
        const double share = Share(r.above, r.samples);
        // Every row of the kind must have samples and stay at or under 1%. A kind with no rows
        // leaves `met` unchanged.
        met = met && r.samples > 0 && share <= kNegativeBar;
        if (share > worst) {
          worst = share;
          worstSize = r.size;
          worstAbove = r.above;
          worstSamples = r.samples;
          machine = r.stateMachine;
        }
      }
      figure << kind << ": at most " << Rate2(worstAbove, worstSamples) << " (" << worstSize << " bytes; "
             << machine << " of " << worstAbove << " by a state machine); ";
    }
    bar("Random and binary samples: a detail above 0.8 in at most 1% of cases at each size", figure.str(), met);
  }
  {
    bool met = true;
    std::ostringstream figure;
    for (const NegativeRow& r : data.negatives) {
      if (r.kind != "english-ascii") continue;
      // The bar needs every sample, at every size, to be "ascii" with confidence 1.
      met = met && r.samples > 0 && r.ascii == r.samples;
      figure << r.size << ": " << r.ascii << "/" << r.samples << "; ";
    }
    bar("Every ASCII English sample gives \"ascii\" 1.0", figure.str(), met);
  }
  {
    // Rows are pooled over every language and charset that is not thin, UTF-8 included. For
    // example, 15 false acceptances in 2000 samples give 0.75%, which meets the bar.
    bool met = true;
    std::ostringstream figure;
    for (size_t size : kSampleSizes) {
      if (size < kFalseAcceptanceFrom) continue;
      size_t samples = 0, falseAccept = 0;
      for (const PositiveRow& r : data.positives) {
        if (r.size != size || r.thin) continue;
        samples += r.samples;
        falseAccept += r.falseAccept;
      }
      met = met && samples > 0 && Share(falseAccept, samples) <= kFalseAcceptanceBar;
      figure << size << ": " << Rate2(falseAccept, samples) << " (" << falseAccept << " of " << samples << "); ";
    }
    bar("False acceptance above 0.8 at most 1% of positive samples at each size from 256 bytes (not thin)",
        figure.str(), met);
  }
  {
    bool met = true;
    std::string worstLanguage;
    double worst = -1.0;
    for (const LanguageShare& s : data.category3) {
      if (s.thin) continue;
      // The distance is absolute, so a share 0.02 above or below the ratio both still meet the
      // bar.
      const double difference = std::fabs(s.heldOut.Share() - s.ratio);
      met = met && s.heldOut.pairs > 0 && difference <= kCategory3Tolerance;
      if (difference > worst) {
        worst = difference;
        worstLanguage = s.language;
      }
    }
    bar("Held-out category-3 share within 0.02 of the ratio (every language not thin)",
        "largest difference " + Format("%.4f", worst) + " (" + worstLanguage + ")", met);
  }
  // Without a validation slice the bar is recorded as not met, not skipped.
  if (data.hiraganaValidation) {
    const double share = data.hiraganaValidation->Share();
    bar("Hiragana category-0 share at most 2% on the validation slice",
        Format("%.2f%%", 100.0 * share) + " of " + std::to_string(data.hiraganaValidation->pairs) +
            " pairs (held-out: " + Format("%.2f%%", 100.0 * data.hiraganaHeldOut.Share()) + ")",
        data.hiraganaValidation->pairs > 0 && share <= kHiraganaBar);
  } else {
    bar("Hiragana category-0 share at most 2% on the validation slice",
        "no validation slice in the scratch folder (text/Japanese.validation.txt)", false);
  }
  for (const auto& [language, charset] : kDecodeBarRows) {
    const PositiveRow* r = FindRow(data, language, charset, kDecodeBarSize);
    // A missing row, or one with no samples, fails the bar.
    const bool met = r != nullptr && r->samples > 0 && Share(r->decode, r->samples) >= kDecodeBar;
    bar("Decode-equivalent top-1 at 1024 bytes at least 90%: " + std::string(charset) + " (" + std::string(language) +
            ")",
        r ? Rate(r->decode, r->samples) + " of " + std::to_string(r->samples) : "no samples", met);
  }

  // The bars are final before this point; everything after only writes them out.
  std::ofstream out = Open(path);
  out << "# Charset model accuracy\n\n"
         "Made by `tools/charset_models/eval` (see README.md for the command) over the held-out text that\n"
         "`generate.py` leaves in its scratch folder: text the tables were not built from. The tables are\n"
         "the ones compiled into the detector:\n\n```\n"
      << data.provenance
      << "```\n\n"
         "Samples of 64, 256, 1024 and 4096 bytes are cut from each language's held-out text at character\n"
         "boundaries, in UTF-8 and in every charset the detector tries for the language (glibc iconv;\n"
         "samples a charset cannot encode are dropped and counted). A top-1 answer is *exact* when it names\n"
         "the sample's charset and *decode-equivalent* when decoding the sample with it gives the text back\n"
         "(so \"iso-8859-1\" for a windows-1252 sample without bytes 80-9F counts, and \"ascii\" for an\n"
         "all-ASCII sample). *Acceptance* is a top detail above 0.8, the only ones the RTF decoder acts on:\n"
         "true when decode-equivalent, false otherwise. Quartiles are of the top confidence (0 without a\n"
         "detail), nearest rank. Thin languages have too little Debian text for any bar. report.csv holds\n"
         "every row as counts. No sample text appears here.\n\n"
         "## Bars\n\n| bar | figure | |\n|---|---|---|\n"
      << bars.str() << '\n';

  out << "## Text per language\n\n"
         "Training text includes the Japanese validation slice; sizes in bytes of UTF-8, one line per\n"
         "line of text. Thin languages are marked *thin*.\n\n"
         "| language | training bytes | training lines | held-out bytes | held-out lines | |\n"
         "|---|---:|---:|---:|---:|---|\n";
  for (const CorpusSize& c : data.corpora) {
    out << "| " << c.language << " | " << c.trainBytes << " | " << c.trainLines << " | " << c.heldOutBytes << " | "
        << c.heldOutLines << " | " << (c.thin ? "thin" : "") << " |\n";
  }
  std::string thin;
  for (const CorpusSize& c : data.corpora) {
    // The thin names are joined with ", " in corpus order.
    if (c.thin) thin += (thin.empty() ? "" : ", ") + c.language;
  }
  out << "\nThin corpora (catalogues, fortunes and, for Maltese, a word list): " << thin
      << ".\n\nNegative text: ASCII-only English from the manual pages, " << data.englishSize << ".\n\n";

  out << "## Totals per size\n\n"
         "| languages | size | samples | dropped | exact top-1 | decode-equivalent | no detail | true acceptance | "
         "false acceptance |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  // The rows that are not thin come first. `t` is a fresh PositiveRow used only to add up the
  // counts; its labels and quartiles stay unset.
  for (bool thin : {false, true}) {
    for (size_t size : kSampleSizes) {
      PositiveRow t;
      for (const PositiveRow& r : data.positives) {
        if (r.size != size || r.thin != thin) continue;
        t.samples += r.samples;
        t.dropped += r.dropped;
        t.exact += r.exact;
        t.decode += r.decode;
        t.noDetail += r.noDetail;
        t.trueAccept += r.trueAccept;
        t.falseAccept += r.falseAccept;
      }
      out << "| " << (thin ? "thin" : "not thin") << " | " << size << " | " << t.samples << " | " << t.dropped << " | "
          << Rate(t.exact, t.samples) << " | " << Rate(t.decode, t.samples) << " | " << Rate(t.noDetail, t.samples)
          << " | " << Rate(t.trueAccept, t.samples) << " | " << Rate2(t.falseAccept, t.samples) << " |\n";
    }
  }

  out << "\n## Per language and charset at 1024 bytes\n\n"
         "| language | charset | samples | dropped | exact | decode-eq. | no detail | confidence Q1 / median / Q3 | "
         "true acc. | false acc. |\n|---|---|---:|---:|---:|---:|---:|---|---:|---:|\n";
  for (const PositiveRow& r : data.positives) {
    // Only the 1024-byte rows appear here.
    if (r.size != 1024) continue;
    out << "| " << r.language << (r.thin ? " (thin)" : "") << " | " << r.charset << " | " << r.samples << " | "
        << r.dropped << " | " << Rate(r.exact, r.samples) << " | " << Rate(r.decode, r.samples) << " | "
        << Rate(r.noDetail, r.samples) << " | " << Confidence(r.q1) << " / " << Confidence(r.median) << " / "
        << Confidence(r.q3) << " | " << Rate(r.trueAccept, r.samples) << " | " << Rate(r.falseAccept, r.samples)
        << " |\n";
  }

  out << "\n## Per language and charset at every size\n\n"
         "Decode-equivalent top-1, false acceptance and the lower confidence quartile at 64 / 256 / 1024 / 4096 "
         "bytes.\n\n| language | charset | decode-equivalent | false acceptance | confidence Q1 |\n|---|---|---|---|---|\n";
  {
    // Every (language, charset) pair has a 64-byte row, because EvaluateText pushes every size for
    // each charset, so these keys list each pair once, in evaluation order.
    std::vector<std::pair<std::string, std::string>> keys;
    for (const PositiveRow& r : data.positives) {
      if (r.size == kSampleSizes[0]) keys.emplace_back(r.language, r.charset);
    }
    for (const auto& [language, charset] : keys) {
      std::string decode, falseAccept, q1;
      for (size_t size : kSampleSizes) {
        const PositiveRow* r = FindRow(data, language, charset, size);
        const std::string sep = size == kSampleSizes[0] ? "" : " / ";
        decode += sep + (r ? Rate(r->decode, r->samples) : "-");
        falseAccept += sep + (r ? Rate(r->falseAccept, r->samples) : "-");
        // A row with no samples would show the default q1 of 0, so "-" is written instead.
        q1 += sep + (r && r->samples ? Confidence(r->q1) : "-");
      }
      const PositiveRow* first = FindRow(data, language, charset, kSampleSizes[0]);
      out << "| " << language << (first && first->thin ? " (thin)" : "") << " | " << charset << " | " << decode
          << " | " << falseAccept << " | " << q1 << " |\n";
    }
  }

  out << "\n## False acceptances\n\n"
         "Every language, charset and size with a false acceptance, and the charsets named instead.\n\n"
         "| language | charset | size | false acceptances | named |\n|---|---|---:|---:|---|\n";
  for (const PositiveRow& r : data.positives) {
    // Only rows with a false acceptance are listed; the names named instead follow the map's
    // alphabetical order.
    if (r.falseAccept == 0) continue;
    std::string names;
    for (const auto& [name, n] : r.falseAcceptByCharset) {
      names += (names.empty() ? "" : ", ") + name + " " + std::to_string(n);
    }
    out << "| " << r.language << (r.thin ? " (thin)" : "") << " | " << r.charset << " | " << r.size << " | "
        << r.falseAccept << " of " << r.samples << " | " << names << " |\n";
  }

  out << "\n## Negative set\n\n"
         "ASCII English (samples holding ESC or \"~{\" dropped), " << data.negativeCount
      << " pseudo-random samples per size (std::mt19937_64, seed " << data.randomSeed << " plus the size), and up to "
      << data.negativeCount << " chunks per size of compressed (gzip, bzip2, xz, zip) and image (PNG, GIF, JPEG)\n"
         "files of the downloaded packages (" << data.binaryFiles
      << " files; at most four chunks per file, from its start). \"state machine\" counts\n"
         "the answers above 0.8 that the detector also gives without any statistical table (UTF-8,\n"
         "GB18030 four-byte sequences, escape sequences).\n\n"
         "| kind | size | samples | dropped | above 0.8 | by a state machine | by a byte-order mark | \"ascii\" 1.0 | "
         "charsets above 0.8 |\n|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
  for (const NegativeRow& r : data.negatives) {
    std::string names;
    // Each charset above 0.8 is listed with its count, in the map's alphabetical order.
    for (const auto& [name, n] : r.aboveByCharset) names += (names.empty() ? "" : ", ") + name + " " + std::to_string(n);
    out << "| " << r.kind << " | " << r.size << " | " << r.samples << " | " << r.dropped << " | "
        << Rate2(r.above, r.samples) << " | " << Rate2(r.stateMachine, r.samples) << " | "
        << Rate2(r.byteOrderMark, r.samples) << " | " << Rate(r.ascii, r.samples) << " | " << names << " |\n";
  }

  // These are columns of detected names. UTF-8 is a column because a CJK sample can be detected as
  // UTF-8, although UTF-8 sample rows are never added.
  const std::vector<std::string> cjk = {"shift-jis", "euc-jp", "gb18030", "euc-kr", "cp949", "big5", "euc-tw", "utf-8"};
  const std::vector<std::string> cyrillic = {"windows-1251", "koi8-r", "iso-8859-5", "x-mac-cyrillic", "ibm866",
                                             "ibm855"};
  out << "\n## Confusion of the CJK charsets\n\nShare of each row's samples per detected charset.\n\n";
  // The confusion tables hold every size, but only 256 and 1024 bytes are printed.
  for (size_t size : {256, 1024}) {
    out << "### " << size << " bytes\n\n";
    WriteConfusion(out, data.cjkConfusion, size, cjk);
  }
  out << "## Confusion of the Cyrillic code pages\n\n";
  for (size_t size : {256, 1024}) {
    out << "### " << size << " bytes\n\n";
    WriteConfusion(out, data.cyrillicConfusion, size, cyrillic);
  }

  out << "## Reading the figures\n\n"
         "- A single-byte confidence is bounded by about the number of letter pairs per letter: the group\n"
         "  keeps only words holding a high byte and pairs form inside them. Languages whose filtered words\n"
         "  are short (Hebrew, Arabic, Vietnamese, Italian) rarely pass 0.8 even when named correctly: their\n"
         "  true acceptance is low, which costs nothing but a fallback to the document's own code page.\n"
         "- Charsets that agree on every byte of a sample tie, and the earlier member wins: iso-8859-1,\n"
         "  iso-8859-15 and windows-1252; tis-620 and iso-8859-11; most windows-1253 text read as\n"
         "  iso-8859-7. Exact top-1 is then low and decode-equivalent top-1 high.\n"
         "- Romanian in iso-8859-16 has the same bytes as Romanian in windows-1250 written with s and t\n"
         "  with cedilla. The tables count both forms as one letter, so windows-1250 (the earlier member) is\n"
         "  named; decoding gives the cedilla forms, which the strict comparison counts as a false\n"
         "  acceptance.\n"
         "- A UTF-8 sample with fewer than five multi-byte characters leaves the UTF-8 prober below its\n"
         "  0.95 (mostly at 64 bytes). A single-byte model that reads the UTF-8 lead bytes as symbols then\n"
         "  scores the ASCII letters around them and can pass 0.8: symbols are not counted as letters.\n"
         "  The same effect lets a code page that turns a rare letter into a symbol outscore the right one\n"
         "  on short samples (Estonian iso-8859-15 as windows-1252, Slovene iso-8859-16 as iso-8859-2).\n"
         "- Every Big5 byte pair is valid GBK: when the GB18030 and Big5 analysers both reach their cap\n"
         "  0.99, gb18030 (the earlier member) wins.\n"
         "- Maltese in iso-8859-3 (thin): h with stroke followed by a vowel forms valid Big5 characters.\n\n";

  out << "## Self-checks\n\n### Category-3 share of letter pairs\n\n"
         "Pairs of letters (both orders below N) as every member charset spells the lines and the\n"
         "single-byte group's filter keeps them, counted through the compiled tables.\n\n"
         "| language | ratio | training | held-out | held-out - ratio | held-out pairs | |\n"
         "|---|---:|---:|---:|---:|---:|---|\n";
  for (const LanguageShare& s : data.category3) {
    out << "| " << s.language << " | " << Format("%.4f", s.ratio) << " | " << Format("%.4f", s.train.Share()) << " | "
        << Format("%.4f", s.heldOut.Share()) << " | " << Format("%+.4f", s.heldOut.Share() - s.ratio) << " | "
        << s.heldOut.pairs << " | " << (s.thin ? "thin" : "") << " |\n";
  }
  out << "\n### CJK rank tables: frequent / (total - frequent)\n\n"
         "Two-byte characters of the language's text as the table's analyser indexes them (characters\n"
         "past the table, such as Hanja in EUC-KR, count as infrequent); frequent = rank below 512. The\n"
         "analyser's confidence reaches its cap only when the figure is at least its typical ratio.\n\n"
         "| table | charset | text | typical ratio | training | held-out | held-out frequent share | "
         "held-out characters |\n|---|---|---|---:|---:|---:|---:|---:|\n";
  // rankHeldOut and rankTrain were pushed together in EvaluateText, so index i names the same
  // table in both.
  for (size_t i = 0; i < data.rankHeldOut.size(); ++i) {
    const RankShare& h = data.rankHeldOut[i];
    const RankShare& t = data.rankTrain[i];
    out << "| " << h.table << " | " << h.charset << " | " << h.language << " | " << Format("%.2f", h.ratio) << " | "
        << Format("%.2f", t.Ratio()) << " | " << Format("%.2f", h.Ratio()) << " | " << Rate(h.frequent, h.total)
        << " | " << h.total << " |\n";
  }
  for (const RankShare& h : data.rankHeldOut) {
    // A note is added for each table whose held-out figure falls below its typical ratio; this is
    // not a bar.
    if (h.Ratio() < h.ratio) {
      out << "\n" << h.table << " (" << h.charset << "): the held-out figure is below the typical ratio: the\n"
          << "Debian text's 512 most frequent characters do not cover enough of it.\n";
    }
  }
  out << "\n### Hiragana pairs of category 0\n\n| text | pairs | category 0 |\n|---|---:|---:|\n";
  // The validation row is printed only when the slice was found; the held-out and training rows
  // always are.
  if (data.hiraganaValidation) {
    out << "| validation slice | " << data.hiraganaValidation->pairs << " | "
        << Format("%.2f%%", 100.0 * data.hiraganaValidation->Share()) << " |\n";
  }
  out << "| held-out | " << data.hiraganaHeldOut.pairs << " | " << Format("%.2f%%", 100.0 * data.hiraganaHeldOut.Share())
      << " |\n| training (with the validation slice) | " << data.hiraganaTrain.pairs << " | "
      << Format("%.2f%%", 100.0 * data.hiraganaTrain.Share()) << " |\n";
  // The result was fixed before the file was written; errors while streaming to `out` are not
  // checked here.
  return allMet;
}

}  // namespace CharsetEval
