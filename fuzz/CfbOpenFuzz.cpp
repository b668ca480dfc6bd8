// Compound-file reading on arbitrary bytes: open the input as a compound file, list every storage
// recursively (depth-capped), open every child and copy every stream into a counting sink.
// Success and the failures the reader promises for damaged input (format errors, reads past the
// end, argument and state errors, missing children) are fine; anything else aborts, as do
// sanitizer reports, hangs and std::bad_alloc (never caught here).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootStorage.h"
#include "testing/CountingSink.h"

namespace {

constexpr int kMaxDepth = 16;

// Runs `action`; returns normally when it succeeds or fails with a promised kind.
template <typename Action>
void Allowing(Action&& action) {
  try {
    action();
  } catch (const Platform::ObjectDisposedException&) {
    std::abort();  // nothing here is disposed while in use
  } catch (const Platform::FormatException&) {
  } catch (const Platform::EndOfStreamException&) {
  } catch (const Platform::ArgumentException&) {
  } catch (const Platform::InvalidOperationException&) {
  } catch (const Platform::FileNotFoundException&) {
  } catch (const Platform::DirectoryNotFoundException&) {
  }
}

void Walk(const Cfb::Storage& storage, int depth, std::shared_ptr<Cfb::CfbStream>& kept) {
  for (const Cfb::EntryInfo& info : storage.EnumerateEntries()) {
    if (info.Type() == Cfb::EntryType::Storage) {
      if (depth < kMaxDepth) {
        Allowing([&] { Walk(*storage.OpenStorage(info.Name()), depth + 1, kept); });
      }
      continue;
    }
    Allowing([&] {
      auto stream = storage.OpenStream(info.Name());
      stream->SetPosition(0);
      TestSupport::CountingSink sink;
      stream->CopyTo(sink, 4096);
      if (sink.Length() > std::max<int64_t>(stream->Length(), 0)) std::abort();  // never more than the length
      if (!kept) kept = stream;
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const Platform::Bytes>(data, data + size);
  std::shared_ptr<Cfb::CfbStream> kept;
  std::shared_ptr<Cfb::RootStorage> root;
  Allowing([&] {
    root = Cfb::RootStorage::Open(std::make_shared<Platform::MemoryStream>(bytes));
    Walk(*root, 0, kept);
  });
  if (root) {
    root->Dispose();
    // A stream kept after its file was closed is a closed shell.
    if (kept) {
      try {
        uint8_t byte = 0;
        kept->Read(std::span<uint8_t>(&byte, 1));
        std::abort();
      } catch (const Platform::ObjectDisposedException&) {
      }
    }
  }
  return 0;
}
