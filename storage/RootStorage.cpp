#include "storage/RootStorage.h"

#include "platform/Exception.h"
#include "storage/DirectoryEntries.h"
#include "storage/RootContext.h"

namespace Cfb {

namespace {

void ThrowIfLeaveOpen(StorageModeFlags flags) {
  if (HasFlag(flags, StorageModeFlags::LeaveOpen)) {
    throw Platform::ArgumentException("LeaveOpen is only valid for injected streams.");
  }
}

// Opens the root over a file stream the opener made, closing it when the open fails.
std::shared_ptr<RootStorage> OpenOwnedFile(std::shared_ptr<Platform::FileStream> file, StorageModeFlags flags) {
  try {
    return RootStorage::Open(std::shared_ptr<Platform::Stream>(file), flags);
  } catch (...) {
    try {
      file->Dispose();
    } catch (...) {
      // The open's own failure is the one to report.
    }
    throw;
  }
}

}  // namespace

std::shared_ptr<RootStorage> RootStorage::OpenRead(const std::string& fileName, StorageModeFlags flags) {
  ThrowIfLeaveOpen(flags);
  auto file = std::make_shared<Platform::FileStream>(fileName, Platform::FileMode::Open, Platform::FileAccess::Read,
                                                     Platform::FileShare::Read, Platform::FileStream::kDefaultBufferSize);
  return OpenOwnedFile(std::move(file), flags);
}

std::shared_ptr<RootStorage> RootStorage::Open(const std::string& fileName, Platform::FileMode mode,
                                               Platform::FileAccess access, StorageModeFlags flags) {
  if (mode == Platform::FileMode::Append) {
    throw Platform::ArgumentException("Append mode is not valid for compound files.", "mode");
  }
  if (access == Platform::FileAccess::Write) {
    throw Platform::ArgumentException("Write-only access is not valid for compound files.", "access");
  }
  if (access == Platform::FileAccess::ReadWrite &&
      (mode == Platform::FileMode::Create || mode == Platform::FileMode::CreateNew ||
       mode == Platform::FileMode::Truncate)) {
    throw Platform::ArgumentException("Create and truncate modes are not valid for compound files.", "mode");
  }
  ThrowIfLeaveOpen(flags);
  // No open creates a file: open-or-create opens an existing one only.
  const Platform::FileMode openMode = mode == Platform::FileMode::OpenOrCreate ? Platform::FileMode::Open : mode;
  auto file = std::make_shared<Platform::FileStream>(fileName, openMode, access, Platform::FileShare::None,
                                                     Platform::FileStream::kDefaultBufferSize);
  return OpenOwnedFile(std::move(file), flags);
}

std::shared_ptr<RootStorage> RootStorage::Open(std::shared_ptr<Platform::Stream> stream, StorageModeFlags flags) {
  if (!stream) {
    throw Platform::ArgumentNullException("stream");
  }
  if (!stream->CanSeek()) {
    throw Platform::ArgumentException("Stream must be seekable", "stream");
  }
  stream->SetPosition(0);
  auto site = std::make_shared<RootContextSite>();
  RootContext& context = RootContext::Create(*site, std::move(stream), Version::Unknown, ToIOContextFlags(flags));
  // When entry 0 is not a storage this raises and the site, with the context, goes away unclosed:
  // an injected stream stays open for its owner.
  return std::make_shared<RootStorage>(Private{}, site, context.Directory().RootDirectoryEntry(), flags);
}

std::shared_ptr<RootStorage> RootStorage::Open(Platform::Stream& stream, StorageModeFlags flags) {
  // A non-owning handle: the caller keeps the stream alive.
  return Open(std::shared_ptr<Platform::Stream>(std::shared_ptr<Platform::Stream>(), &stream), flags);
}

RootStorage::RootStorage(Private, std::shared_ptr<RootContextSite> site, DirectoryEntry entry,
                         StorageModeFlags flags)
    : Storage(std::move(site), std::move(entry), nullptr), flags_(flags) {}

RootStorage::~RootStorage() {
  try {
    Dispose();
  } catch (...) {
    // Dispose() is the way to see a failure to close.
  }
}

void RootStorage::Dispose() { Context().Dispose(); }

}  // namespace Cfb
