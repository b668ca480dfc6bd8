#include "storage/CfbStream.h"

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "storage/FatStream.h"
#include "storage/MiniFatStream.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {
constexpr std::string_view kObjectName = "Cfb.CfbStream";
}  // namespace

CfbStream::CfbStream(std::shared_ptr<RootContextSite> site, DirectoryEntry entry,
                     std::shared_ptr<const Storage> parent)
    : site_(std::move(site)), entry_(std::move(entry)), parent_(std::move(parent)) {
  RootContext& context = site_->Context();
  if (entry_.StreamSize < MiniStreamCutoffSize) {
    inner_ = std::make_unique<MiniFatStream>(context, entry_);
  } else {
    inner_ = std::make_unique<FatStream>(context, entry_);
  }
}

CfbStream::~CfbStream() { DisposeFromDestructor(); }

void CfbStream::ThrowIfDisposed() const {
  ThrowHelper::ThrowIfDisposed(kObjectName, disposed_ || site_->Context().IsClosed());
}

void CfbStream::ThrowIfNotWritable() const {
  if (!CanWrite()) {
    throw Platform::NotSupportedException(Platform::Wordings::StreamNoWrite);
  }
}

void CfbStream::SetPosition(int64_t value) {
  ThrowIfDisposed();
  inner_->SetPosition(value);
}

int32_t CfbStream::Read(std::span<uint8_t> buffer) {
  ThrowIfDisposed();
  return inner_->Read(buffer);
}

int32_t CfbStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  ThrowHelper::ThrowIfStreamArgumentsAreInvalid(buffer.size(), offset, count);
  ThrowIfDisposed();
  return inner_->Read(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

int32_t CfbStream::ReadByte() {
  uint8_t value = 0;
  return Read(std::span<uint8_t>(&value, 1)) == 0 ? -1 : value;
}

void CfbStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfDisposed();
  ThrowIfNotWritable();
  inner_->Write(buffer);
}

void CfbStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  ThrowHelper::ThrowIfStreamArgumentsAreInvalid(buffer.size(), offset, count);
  Write(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

void CfbStream::WriteByte(uint8_t value) { Write(std::span<const uint8_t>(&value, 1)); }

int64_t CfbStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  ThrowIfDisposed();
  return inner_->Seek(offset, origin);
}

void CfbStream::SetLength(int64_t value) {
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value", Platform::Wordings::NeedNonNegative);
  }
  ThrowIfDisposed();
  ThrowIfNotWritable();
  inner_->SetLength(value);
}

void CfbStream::Flush() {
  ThrowIfDisposed();
  inner_->Flush();
}

void CfbStream::Dispose(bool disposing) {
  if (disposed_) {
    return;
  }
  disposed_ = true;
  if (disposing) {
    inner_->Dispose();
  }
}

}  // namespace Cfb
