// Recipients added one by one to an address list whose Changed handler re-encodes the whole list,
// as a message rewrites its To header after every Add (N = 100, 1,000, 5,000; the mailboxes are
// made inside the timed loop, as the converter makes them). The reference, measured in the same
// binary, is one encode of the finished list. Also: a 100-character non-ASCII subject encoded and
// folded, and decoded back.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/InternetAddressList.h"
#include "mime/MailboxAddress.h"
#include "mime/ParserOptions.h"
#include "mime/utils/Rfc2047.h"
#include "platform/Bytes.h"
#include "platform/Encoding.h"
#include "platform/Text.h"

namespace {

using Missive::FormatOptions;
using Missive::InternetAddressList;
using Missive::MailboxAddress;
using Missive::Utils::Rfc2047;

struct Recipient {
  std::string name;
  std::string address;
};

// Seeded names, about one in three with a non-ASCII letter.
const std::vector<Recipient>& Recipients(size_t count) {
  static std::vector<Recipient> recipients;
  if (recipients.size() < count) {
    static const char* const kFirst[] = {"Anna",         "John",  "J\xC3\xBCrgen", "Zo\xC3\xAB", "Marie",
                                         "\xC5\x81ukasz", "Peter", "Jos\xC3\xA9",   "Sarah",      "Li"};
    static const char* const kLast[] = {"Smith", "M\xC3\xBCller", ("Garc\xC3\xAD" "a"), "Brown", "Nowak",
                                        "Dubois", "Rossi",        "Tanaka",           "Keller"};
    std::mt19937 random(13);
    recipients.clear();
    for (size_t i = 0; i < count; ++i) {
      const std::string first = kFirst[random() % std::size(kFirst)];
      const std::string last = kLast[random() % std::size(kLast)];
      recipients.push_back({first + " " + last, "user" + std::to_string(i) + "@example.com"});
    }
  }
  return recipients;
}

// What a message does with an address header: " ", the folded list from column "To".length + 2,
// the new line, as bytes (the text reserved at the last length and copied once).
Platform::Bytes EncodeHeader(const InternetAddressList& list) {
  static thread_local size_t lastLength = 0;
  std::string text;
  text.reserve(lastLength + 256);
  text = " ";
  int32_t lineLength = 4;
  list.Encode(FormatOptions::Default(), text, true, lineLength);
  text.append(FormatOptions::Default().NewLine());
  lastLength = text.size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return Platform::Bytes(bytes, bytes + text.size());
}

void BM_AddOneByOne(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const auto& recipients = Recipients(count);
  const auto utf8 = Platform::Encoding::UTF8();
  size_t headerBytes = 0;
  for (auto _ : state) {
    InternetAddressList list;
    Platform::ScopedEventConnection rewrite = list.Changed().Add([&] { headerBytes = EncodeHeader(list).size(); });
    for (size_t i = 0; i < count; ++i) {
      list.Add(std::make_shared<MailboxAddress>(utf8, recipients[i].name, recipients[i].address));
    }
    benchmark::DoNotOptimize(headerBytes);
  }
  state.counters["per_recipient_us"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.counters["header_bytes"] = static_cast<double>(headerBytes);
}
BENCHMARK(BM_AddOneByOne)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_EncodeFinishedList(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const auto& recipients = Recipients(count);
  InternetAddressList list;
  for (size_t i = 0; i < count; ++i) {
    list.Add(std::make_shared<MailboxAddress>(Platform::Encoding::UTF8(), recipients[i].name, recipients[i].address));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeHeader(list));
  }
}
BENCHMARK(BM_EncodeFinishedList)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

const std::string& Subject() {
  static const std::string subject = [] {
    std::string text;
    const char* const words[] = {"\xC3\x9C" "bersicht", "der", "Verk\xC3\xA4" "ufe", "f\xC3\xBCr", "M\xC3\xA4rz",
                                 "\xE2\x82\xAC", "Gr\xC3\xB6\xC3\x9F" "e", "und", "\xE6\x97\xA5\xE6\x9C\xAC"};
    for (size_t i = 0; Platform::Utf16Length(text) < 100; ++i) text += std::string(words[i % std::size(words)]) + " ";
    return Platform::Utf16Prefix(text, 100);
  }();
  return subject;
}

void BM_EncodeSubject(benchmark::State& state) {
  for (auto _ : state) {
    const Platform::Bytes encoded = Rfc2047::EncodeText(FormatOptions::Default(), Platform::Encoding::UTF8(), Subject());
    benchmark::DoNotOptimize(Rfc2047::FoldUnstructuredHeader(FormatOptions::Default(), "Subject", encoded));
  }
}
BENCHMARK(BM_EncodeSubject)->Unit(benchmark::kMicrosecond);

void BM_DecodeSubject(benchmark::State& state) {
  const Platform::Bytes encoded = Rfc2047::EncodeText(FormatOptions::Default(), Platform::Encoding::UTF8(), Subject());
  for (auto _ : state) {
    benchmark::DoNotOptimize(Rfc2047::DecodeText(*Missive::ParserOptions::Default(), encoded));
  }
}
BENCHMARK(BM_DecodeSubject)->Unit(benchmark::kMicrosecond);

}  // namespace
