// Compound-file writing on arbitrary bytes: open the input read-write over a memory stream, run a
// fixed sequence of writes and length changes (crossing the 4096-byte cut-off both ways) on the
// first streams, dispose; then reopen what was written and read it all. The same sequence runs
// once through the transacted overlay first, which must leave the input byte for byte unchanged.
// Success and the failures the library promises for damaged input (format errors, I/O errors such
// as reads past the end or the 2 GB limit, argument and state errors) are fine; anything else
// aborts, as do ObjectDisposedException, sanitizer reports, hangs and std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"

namespace {

constexpr size_t kMaxStreams = 3;
constexpr int kMaxDepth = 8;

template <typename Action>
void Allowing(Action&& action) {
  try {
    action();
  } catch (const Platform::ObjectDisposedException&) {
    std::abort();  // nothing here is used after it was disposed
  } catch (const Platform::FormatException&) {
  } catch (const Platform::IOException&) {
  } catch (const Platform::ArgumentException&) {
  } catch (const Platform::InvalidOperationException&) {
  }
}

Platform::Bytes Filler(size_t size, uint8_t salt) {
  Platform::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + salt);
  return bytes;
}

void Change(Cfb::CfbStream& stream) {
  Allowing([&] { stream.Write(Filler(10, 1)); });
  Allowing([&] {
    stream.Seek(0, Platform::SeekOrigin::End);
    stream.Write(Filler(100, 2));
  });
  Allowing([&] { stream.SetLength(5000); });
  Allowing([&] {
    stream.SetPosition(4500);
    stream.Write(Filler(700, 3));
  });
  Allowing([&] { stream.SetLength(3000); });
  Allowing([&] { stream.SetLength(0); });
  Allowing([&] {
    stream.SetPosition(64);
    stream.Write(Filler(70, 4));
  });
  Allowing([&] { stream.Flush(); });
}

// Opens up to kMaxStreams streams (breadth first) and keeps them.
void Collect(const std::shared_ptr<Cfb::Storage>& storage, int depth,
             std::vector<std::shared_ptr<Cfb::CfbStream>>& streams) {
  std::vector<std::string> storages;
  Allowing([&] {
    for (const Cfb::EntryInfo& info : storage->EnumerateEntries()) {
      if (streams.size() >= kMaxStreams) break;
      if (info.Type() == Cfb::EntryType::Stream) {
        std::shared_ptr<Cfb::CfbStream> stream;
        Allowing([&] { stream = storage->OpenStream(info.Name()); });
        if (stream) streams.push_back(stream);
      } else {
        storages.push_back(info.Name());
      }
    }
  });
  for (const std::string& name : storages) {
    if (streams.size() >= kMaxStreams || depth >= kMaxDepth) return;
    Allowing([&] { Collect(storage->OpenStorage(name), depth + 1, streams); });
  }
}

void ReadEverything(const Cfb::Storage& storage, int depth) {
  Allowing([&] {
    for (const Cfb::EntryInfo& info : storage.EnumerateEntries()) {
      if (info.Type() == Cfb::EntryType::Storage) {
        if (depth < kMaxDepth) Allowing([&] { ReadEverything(*storage.OpenStorage(info.Name()), depth + 1); });
        continue;
      }
      Allowing([&] {
        auto stream = storage.OpenStream(info.Name());
        Platform::Bytes buffer(4096);
        while (stream->Read(buffer) > 0) {
        }
      });
    }
  });
}

// Opens `file`, changes its first streams and disposes it; false when it did not open.
bool Run(const std::shared_ptr<Platform::MemoryStream>& file, Cfb::StorageModeFlags flags) {
  std::shared_ptr<Cfb::RootStorage> root;
  Allowing([&] { root = Cfb::RootStorage::Open(file, flags | Cfb::StorageModeFlags::LeaveOpen); });
  if (!root) return false;
  std::vector<std::shared_ptr<Cfb::CfbStream>> streams;
  Collect(root, 0, streams);
  for (auto& stream : streams) Change(*stream);
  Allowing([&] { root->Dispose(); });
  if (!root->Context().IsClosed()) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Platform::Bytes input(data, data + size);
  auto transacted = std::make_shared<Platform::MemoryStream>();
  transacted->Write(input);
  if (!Run(transacted, Cfb::StorageModeFlags::Transacted)) return 0;
  if (transacted->ToArray() != input) std::abort();  // the overlay never reaches the file

  auto direct = std::make_shared<Platform::MemoryStream>();
  direct->Write(input);
  if (!Run(direct, Cfb::StorageModeFlags::None)) return 0;
  std::shared_ptr<Cfb::RootStorage> reopened;
  Allowing([&] { reopened = Cfb::RootStorage::Open(std::make_shared<Platform::MemoryStream>(
                     std::make_shared<const Platform::Bytes>(direct->ToArray()))); });
  if (reopened) ReadEverything(*reopened, 0);
  return 0;
}
