// The RTF side of the message reader at 1 MiB and 8 MiB:
//   Decompress    - RtfDecompressor::DecompressRtf of RTF text with hex-encoded pictures, compressed
//                   by the test compressor (bytes = RTF bytes produced);
//   Crc32         - RtfDecompressor::CalculateCrc32 over the same compressed bytes, the reference
//                   (bytes = compressed bytes);
//   DeEncapsulate - Document::DeEncapsulateHtmlFromRtf of an encapsulated HTML body (bytes = RTF
//                   text read).
// The argument is the size in MiB. Per-MiB times at 8 MiB against 1 MiB show whether a step grows
// faster than its input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "msg_reader/rtf/Document.h"
#include "msg_reader/rtf/RtfDecompressor.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "testing/LzfuCompressor.h"

namespace {

constexpr size_t kMiB = 1 << 20;

struct Lcg {
  uint32_t state = 2463534242u;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

const char* const kWords[] = {"the",   "message", "report",  "quarterly", "figures", "attached", "please", "review",
                              "before", "Monday", "meeting", "customer",  "delivery", "invoice", "résumé", "thanks"};

// RTF of about `size` bytes: paragraphs of text with an escape now and then, and every fourth
// paragraph a picture written as hexadecimal digits.
std::string PictureRtf(size_t size) {
  Lcg random;
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New "
      "Roman;}}\r\n{\\colortbl;\\red0\\green0\\blue0;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  for (int paragraph = 0; rtf.size() < size; ++paragraph) {
    for (int word = 0; word < 40; ++word) {
      rtf += kWords[random.Next() % 16];
      rtf += (random.Next() % 9 == 0) ? "\\'e9 " : " ";
    }
    rtf += "\\par\r\n";
    if (paragraph % 4 == 3) {
      rtf += "{\\pict\\wmetafile8\\picw2000\\pich1000 ";
      for (int i = 0; i < 6000; ++i) {
        rtf += "0123456789abcdef"[random.Next() % 16];
        if (i % 128 == 127) rtf += "\r\n";
      }
      rtf += "}\\par\r\n";
    }
  }
  rtf.resize(size - 1);
  rtf += '}';
  return rtf;
}

// An encapsulated HTML body of about `size` bytes in the shape a mail client writes.
std::string EncapsulatedHtml(size_t size) {
  Lcg random;
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl\r\n{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
      "{\\f1\\fmodern Courier New;}\r\n{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
      "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n\\uc1\\pard\\plain\\deftab360 \\f0\\fs24 \r\n"
      "{\\*\\htmltag19 <html>}\r\n{\\*\\htmltag34 <head>}\r\n{\\*\\htmltag241 <style>p \\{margin:0\\}</style>}\r\n"
      "{\\*\\htmltag41 </head>}\r\n{\\*\\htmltag50 <body>}\\htmlrtf \\lang1033 \\htmlrtf0 \r\n";
  while (rtf.size() < size) {
    rtf += "{\\*\\htmltag64 <p class=\"MsoNormal\">}\\htmlrtf {\\htmlrtf0 ";
    for (int word = 0; word < 30; ++word) {
      switch (random.Next() % 12) {
        case 0:
          rtf += "caf\\'e9 ";
          break;
        case 1:
          rtf += "{\\*\\htmltag84 <b>}\\htmlrtf {\\b \\htmlrtf0 bold{\\*\\htmltag92 </b>}\\htmlrtf }\\htmlrtf0 ";
          break;
        case 2:
          rtf += "{\\*\\htmltag84 &nbsp;}\\htmlrtf \\'a0\\htmlrtf0 ";
          break;
        case 3:
          rtf += "\\u8217? ";
          break;
        default:
          rtf += kWords[random.Next() % 16];
          rtf += ' ';
          break;
      }
    }
    rtf += "\r\n\\htmlrtf }\\htmlrtf0 {\\*\\htmltag72 </p>}\r\n{\\*\\htmltag0 \\par }\\htmlrtf \\par\\htmlrtf0 \r\n";
  }
  rtf += "{\\*\\htmltag58 </body>}\r\n{\\*\\htmltag27 </html>}}\r\n";
  return rtf;
}

struct Fixture {
  Platform::Bytes compressed;
  size_t rtfSize = 0;
  std::string encapsulated;
};

const Fixture& FixtureOf(size_t mebibytes) {
  static std::map<size_t, Fixture> fixtures;
  auto [entry, added] = fixtures.try_emplace(mebibytes);
  if (added) {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    const std::string rtf = PictureRtf(mebibytes * kMiB);
    entry->second.compressed = TestSupport::LzfuCompressor::Compress(rtf);
    entry->second.rtfSize = rtf.size();
    entry->second.encapsulated = EncapsulatedHtml(mebibytes * kMiB);
  }
  return entry->second;
}

void Decompress(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Platform::Bytes rtf = RivUroraz::Outlook::RtfDecompressor::DecompressRtf(fixture.compressed);
    benchmark::DoNotOptimize(rtf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.rtfSize));
  state.counters["ratio"] = static_cast<double>(fixture.rtfSize) / static_cast<double>(fixture.compressed.size());
}

void Crc32(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uint32_t crc = RivUroraz::Outlook::RtfDecompressor::CalculateCrc32(fixture.compressed, 16,
                                                                        static_cast<int>(fixture.compressed.size() - 16));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.compressed.size()));
}

void DeEncapsulate(benchmark::State& state) {
  const Fixture& fixture = FixtureOf(static_cast<size_t>(state.range(0)));
  size_t htmlSize = 0;
  for (auto _ : state) {
    RivUroraz::Rtf::Document document;
    document.SetDetectionThreshold(0.8f);
    document.DeEncapsulateHtmlFromRtf(fixture.encapsulated);
    htmlSize = document.ExtractedHtml() ? document.ExtractedHtml()->size() : 0;
    benchmark::DoNotOptimize(htmlSize);
  }
  if (htmlSize == 0) state.SkipWithError("no HTML extracted");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.encapsulated.size()));
}

}  // namespace

BENCHMARK(Decompress)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Crc32)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(DeEncapsulate)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
