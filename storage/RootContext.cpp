#include "storage/RootContext.h"

#include <array>
#include <exception>

#include "platform/Exception.h"
#include "storage/DirectoryEntries.h"
#include "storage/Fat.h"
#include "storage/FatStream.h"
#include "storage/MiniFat.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {
constexpr std::string_view kObjectName = "Cfb.RootContext";
}  // namespace

RootContext& RootContextSite::Context() const {
  if (!context_) {
    throw Platform::InvalidOperationException("The compound file context has not been created.");
  }
  return *context_;
}

RootContext& RootContext::Create(RootContextSite& site, std::shared_ptr<Platform::Stream> stream,
                                 Cfb::Version /*version*/, IOContextFlags flags) {
  site.context_.reset(new RootContext(site, std::move(stream), flags));
  try {
    site.context_->Open();
  } catch (...) {
    // A context that failed to open owns nothing worth closing: the opener decides about the stream.
    site.context_.reset();
    throw;
  }
  return *site.context_;
}

RootContext::RootContext(RootContextSite& site, std::shared_ptr<Platform::Stream> stream, IOContextFlags flags)
    : site_(&site), sourceStream_(std::move(stream)), flags_(flags) {}

RootContext::~RootContext() = default;

void RootContext::Open() {
  {
    CfbBinaryReader headerReader(*sourceStream_);
    header_ = headerReader.ReadHeader();
  }
  sectorBytes_ = 1 << header_.SectorShift();
  miniSectorBytes_ = 1 << header_.MiniSectorShift();
  fileLength_ = sourceStream_->Length();
  workStream_ = sourceStream_.get();
  sectorReader_ = std::make_unique<CfbBinaryReader>(*workStream_);
  fat_ = std::make_unique<Fat>(*this);
  directory_ = std::make_unique<DirectoryEntries>(*this);
}

int64_t RootContext::SectorCount() const noexcept {
  const int64_t count = (fileLength_ - sectorBytes_) / sectorBytes_;
  return count > 0 ? count : 0;
}

void RootContext::ThrowIfClosed(std::string_view objectName) const { ThrowHelper::ThrowIfDisposed(objectName, isClosed_); }

Platform::Stream& RootContext::SourceStream() const {
  ThrowIfClosed(kObjectName);
  return *sourceStream_;
}

Platform::Stream& RootContext::WorkStream() const {
  ThrowIfClosed(kObjectName);
  return *workStream_;
}

CfbBinaryReader& RootContext::SectorReader() const {
  ThrowIfClosed(kObjectName);
  return *sectorReader_;
}

Fat& RootContext::FatTable() const {
  ThrowIfClosed(kObjectName);
  return *fat_;
}

MiniFat& RootContext::MiniFatTable() {
  ThrowIfClosed(kObjectName);
  if (!miniFat_) {
    miniFat_ = std::make_unique<MiniFat>(*this);
  }
  return *miniFat_;
}

FatStream& RootContext::MiniStream() {
  ThrowIfClosed(kObjectName);
  if (!miniStream_) {
    miniStream_ = std::make_unique<FatStream>(*this, directory_->RootDirectoryEntry());
  }
  return *miniStream_;
}

DirectoryEntries& RootContext::Directory() const {
  ThrowIfClosed(kObjectName);
  return *directory_;
}

int32_t RootContext::ReadAt(int64_t position, std::span<uint8_t> buffer) {
  Platform::Stream& stream = WorkStream();
  stream.SetPosition(position);
  size_t done = 0;
  while (done < buffer.size()) {
    const int32_t read = stream.Read(buffer.subspan(done));
    if (read <= 0) {
      break;
    }
    done += static_cast<size_t>(read);
  }
  return static_cast<int32_t>(done);
}

uint32_t RootContext::ReadUInt32At(int64_t position) {
  CfbBinaryReader& reader = SectorReader();
  reader.BaseStream().SetPosition(position);
  return reader.ReadUInt32();
}

void RootContext::Flush() {
  ThrowIfClosed(kObjectName);
  fat_->Flush();
}

void RootContext::Dispose() {
  if (isClosed_) {
    return;
  }
  std::exception_ptr firstFailure;
  auto step = [&firstFailure](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!firstFailure) {
        firstFailure = std::current_exception();
      }
    }
  };
  step([&] { Flush(); });
  step([&] {
    if (miniStream_) {
      miniStream_->Dispose();
    }
  });
  step([&] {
    if (miniFat_) {
      miniFat_->Flush();
    }
    fat_->Flush();
  });
  step([&] {
    std::unique_ptr<Platform::BinaryWriter> writer = std::move(writer_);
    if (writer) {
      writer->Dispose();
    }
  });
  step([&] {
    std::unique_ptr<CfbBinaryReader> reader = std::move(sectorReader_);
    if (reader) {
      reader->Dispose();
    }
  });
  step([&] {
    if (!HasFlag(flags_, IOContextFlags::LeaveOpen)) {
      sourceStream_->Dispose();
    }
  });
  isClosed_ = true;
  workStream_ = nullptr;
  sourceStream_.reset();
  if (firstFailure) {
    std::rethrow_exception(firstFailure);
  }
}

}  // namespace Cfb
