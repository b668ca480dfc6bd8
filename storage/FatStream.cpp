#include "storage/FatStream.h"

#include <algorithm>
#include <limits>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {

constexpr std::string_view kObjectName = "Cfb.FatStream";
constexpr const char* kChainTooShort = "The FAT chain was shorter than the stream length.";

}  // namespace

FatStream::FatStream(RootContext& context, DirectoryEntry entry)
    : context_(context), entry_(std::move(entry)), chain_(context, entry_.FirstSector) {}

FatStream::~FatStream() { DisposeFromDestructor(); }

bool FatStream::CanWrite() const { return !context_.IsClosed() && context_.Writer() != nullptr; }

void FatStream::SetPosition(int64_t value) { Seek(value, Platform::SeekOrigin::Begin); }

int32_t FatStream::Read(std::span<uint8_t> buffer) {
  ThrowHelper::ThrowIfDisposed(kObjectName, disposed_);
  if (buffer.empty() || position_ >= Length()) {
    return 0;
  }
  const int64_t remaining = std::min<int64_t>(Length() - position_, std::numeric_limits<int32_t>::max());
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), remaining));
  const int32_t sectorBytes = context_.SectorBytes();
  const int64_t step = position_ / sectorBytes;
  int32_t offset = static_cast<int32_t>(position_ % sectorBytes);
  // A step that does not fit a sector id lies beyond any chain.
  if (step >= FatChainEnumerator::NoStep || !chain_.MoveTo(static_cast<uint32_t>(step))) {
    throw FileFormatException(kChainTooShort);
  }
  int32_t done = 0;
  for (;;) {
    const Sector sector = chain_.CurrentSector();
    const int32_t piece = std::min(sectorBytes - offset, count - done);
    const int32_t read = context_.ReadAt(sector.Position() + offset,
                                         buffer.subspan(static_cast<size_t>(done), static_cast<size_t>(piece)));
    position_ += read;
    done += read;
    if (read < piece || done >= count) {
      return done;  // the file ended inside this piece, or the request is complete
    }
    offset = 0;
    if (!chain_.MoveNext()) {
      throw FileFormatException(kChainTooShort);
    }
  }
}

void FatStream::Write(std::span<const uint8_t> /*buffer*/) {
  ThrowHelper::ThrowIfDisposed(kObjectName, disposed_);
  throw Platform::NotSupportedException(Platform::Wordings::StreamNoWrite);
}

int64_t FatStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  ThrowHelper::ThrowIfDisposed(kObjectName, disposed_);
  int64_t base = 0;
  switch (origin) {
    case Platform::SeekOrigin::Begin: base = 0; break;
    case Platform::SeekOrigin::Current: base = position_; break;
    case Platform::SeekOrigin::End: base = Length(); break;
    default: throw Platform::ArgumentException("Invalid seek origin", "origin");
  }
  position_ = SeekTarget(base, offset);
  return position_;
}

void FatStream::SetLength(int64_t /*value*/) {
  ThrowHelper::ThrowIfDisposed(kObjectName, disposed_);
  throw Platform::NotSupportedException(Platform::Wordings::StreamNoWrite);
}

void FatStream::Flush() {
  ThrowHelper::ThrowIfDisposed(kObjectName, disposed_);
  if (!context_.IsClosed() && context_.Writer() != nullptr) {
    context_.Writer()->BaseStream().Flush();
  }
}

void FatStream::Dispose(bool disposing) {
  if (disposed_) {
    return;
  }
  // After the file was closed, and from a destructor, nothing is left to write.
  if (disposing && !context_.IsClosed()) {
    Flush();
  }
  disposed_ = true;
}

}  // namespace Cfb
