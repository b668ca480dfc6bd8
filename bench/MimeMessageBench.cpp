// Writing a message: one 100 MiB attachment of seeded random bytes, built with the body builder and
// written to a file in a temporary folder (BM_WriteMessage), against the reference chain in the same
// binary that writes the same bytes as base64 lines with CR LF in 4 KiB blocks to a file
// (BM_ReferenceBase64). A counting operator new reports the peak heap beyond the attachment's own
// bytes ("peak_extra_heap") and the maximum resident size ("max_rss_kib"). Also 1,000 recipients
// added one by one through MimeMessage::To (BM_AddRecipients).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "mime/BodyBuilder.h"
#include "mime/MailboxAddress.h"
#include "mime/MimeMessage.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/FileStream.h"
#include "testing/ScratchFolder.h"

// ---- Counting allocations -------------------------------------------------------------------------

namespace {
// Live heap bytes as counted by the replaced new and delete below, which add and subtract each
// block's usable size rather than the requested size.
std::atomic<int64_t> gLive{0};
// Highest value gLive has reached since the last reset; BM_WriteMessage sets it back to the
// current live count at the start of each iteration.
std::atomic<int64_t> gPeak{0};

void Note(int64_t delta) {
  // fetch_add returns the old value, so delta is added again to get the new live count.
  int64_t live = gLive.fetch_add(delta) + delta;
  int64_t peak = gPeak.load();
  // Raises gPeak only while live exceeds it; on failure compare_exchange_weak reloads peak, so a
  // concurrent raise by another thread or a spurious failure just retries the comparison.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  // A zero-byte request becomes one byte so each call still returns a distinct non-null pointer.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // The usable size is counted so that delete, which cannot see the requested size, subtracts
  // exactly the same amount.
  Note(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p != nullptr) Note(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
// The sized form ignores the size and forwards, keeping additions and subtractions symmetric.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// 100 << 20 is 104,857,600 bytes.
constexpr size_t kAttachmentSize = 100u << 20;

const Platform::SharedBytes& Attachment() {
  // Built once on first use with a xorshift64 generator from a fixed nonzero seed, so every run
  // sees the same bytes; each byte is the low 8 bits of the state.
  static const Platform::SharedBytes bytes = [] {
    auto data = std::make_shared<Platform::Bytes>(kAttachmentSize);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (auto& b : *data) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      b = static_cast<uint8_t>(state);
    }
    return Platform::SharedBytes(std::move(data));
  }();
  return bytes;
}

void Register() {
  // The static initializer runs the registration only once per process, however many benchmarks
  // call Register.
  static const bool done = [] {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    return true;
  }();
  (void)done;
}

int64_t MaxRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes and is the peak over the whole process, so it also covers
  // the attachment and any benchmark run earlier.
  return usage.ru_maxrss;
}

void BM_WriteMessage(benchmark::State& state) {
  Register();
  const auto& data = Attachment();
  TestSupport::ScratchFolder folder;
  std::string path = folder.File("big.eml");
  int64_t peakExtra = 0;
  for (auto _ : state) {
    // Attachment() was already built before the loop, so its bytes are inside `before`, and gPeak
    // minus `before` is only the extra heap one write needs.
    gPeak.store(gLive.load());
    int64_t before = gLive.load();
    {
      Missive::MimeMessage message;
      message.From().Add(std::make_shared<Missive::MailboxAddress>("Ann", "ann@example.com"));
      message.SetSubject("Big attachment");
      Missive::BodyBuilder builder;
      builder.SetPlainText("See the attachment.");
      builder.FileAttachments().Add("data.bin", data);
      message.SetMessageBody(builder.ToMessageBody());
      message.WriteTo(Missive::FormatOptions::Default(), path);
    }
    peakExtra = std::max(peakExtra, gPeak.load() - before);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAttachmentSize));
  state.counters["peak_extra_heap"] = static_cast<double>(peakExtra);
  state.counters["max_rss_kib"] = static_cast<double>(MaxRssKib());
}
BENCHMARK(BM_WriteMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceBase64(benchmark::State& state) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto& data = *Attachment();
  TestSupport::ScratchFolder folder;
  std::string path = folder.File("ref.b64");
  for (auto _ : state) {
    Platform::FileStream file(path, Platform::FileMode::Create, Platform::FileAccess::Write,
                              Platform::FileShare::None, 4096);
    // One line is 76 characters plus CR LF; a flush happens once fill reaches 4096, so fill never
    // exceeds 4095 + 78 = 4173, which fits in 4176.
    uint8_t block[4096 + 80];
    size_t fill = 0;
    size_t i = 0;
    while (i < data.size()) {
      // 57 input bytes make 19 groups, hence 76 characters. For 104,857,600 bytes, 1,839,607 full
      // lines leave 1 byte, so the last line is two characters and "==".
      size_t lineEnd = std::min(data.size(), i + 57);
      for (; i + 3 <= lineEnd; i += 3) {
        uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        block[fill++] = kAlphabet[v >> 18];
        block[fill++] = kAlphabet[(v >> 12) & 63];
        block[fill++] = kAlphabet[(v >> 6) & 63];
        block[fill++] = kAlphabet[v & 63];
      }
      if (i < lineEnd) {
        uint32_t v = uint32_t{data[i]} << 16;
        if (i + 1 < lineEnd) v |= uint32_t{data[i + 1]} << 8;
        block[fill++] = kAlphabet[v >> 18];
        block[fill++] = kAlphabet[(v >> 12) & 63];
        block[fill++] = i + 1 < lineEnd ? kAlphabet[(v >> 6) & 63] : '=';
        block[fill++] = '=';
        // Skips the one or two trailing bytes just encoded, ending the outer loop.
        i = lineEnd;
      }
      block[fill++] = '\r';
      block[fill++] = '\n';
      if (fill >= 4096) {
        file.Write(std::span<const uint8_t>(block, fill));
        fill = 0;
      }
    }
    file.Write(std::span<const uint8_t>(block, fill));
    file.Flush();
    // The file is closed so the next iteration's FileMode::Create can recreate it.
    file.Dispose();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAttachmentSize));
}
BENCHMARK(BM_ReferenceBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Display names: "Recipient <i>" (argument 0), or seeded first and last names of which about one
// in three has a non-ASCII letter, so the header carries encoded words (argument 1).
std::vector<std::string> RecipientNames(bool mixed) {
  static const char* const kFirst[] = {"Anna",         "John",  "J\xC3\xBCrgen", "Zo\xC3\xAB", "Marie",
                                       "\xC5\x81ukasz", "Peter", "Jos\xC3\xA9",   "Sarah",      "Li"};
  static const char* const kLast[] = {"Smith", "M\xC3\xBCller", ("Garc\xC3\xAD" "a"), "Brown", "Nowak",
                                      "Dubois", "Rossi",        "Tanaka",           "Keller"};
  std::vector<std::string> names;
  uint32_t seed = 13;
  for (int i = 0; i < 1000; ++i) {
    if (!mixed) {
      names.push_back("Recipient " + std::to_string(i));
      continue;
    }
    // Each step of this linear congruential generator keeps bits 16 and up, since its low bits
    // repeat with short periods; the seed advances only for mixed names.
    seed = seed * 1103515245u + 12345u;
    const char* first = kFirst[(seed >> 16) % std::size(kFirst)];
    seed = seed * 1103515245u + 12345u;
    const char* last = kLast[(seed >> 16) % std::size(kLast)];
    names.push_back(std::string(first) + " " + last);
  }
  return names;
}

void BM_AddRecipients(benchmark::State& state) {
  Register();
  const std::vector<std::string> names = RecipientNames(state.range(0) != 0);
  size_t headerBytes = 0;
  for (auto _ : state) {
    Missive::MimeMessage message;
    for (int i = 0; i < 1000; ++i) {
      message.To().Add(
          std::make_shared<Missive::MailboxAddress>(names[static_cast<size_t>(i)], "r" + std::to_string(i) + "@example.com"));
    }
    // Reads the To header as it stands after the last Add; header_bytes reports the last
    // iteration's value.
    headerBytes = message.HeaderFields().FirstByName("To")->ValueBytes().size();
    benchmark::DoNotOptimize(headerBytes);
  }
  state.counters["header_bytes"] = static_cast<double>(headerBytes);
}
BENCHMARK(BM_AddRecipients)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
