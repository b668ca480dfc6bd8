// A stream that passes every member to an inner stream; the stream test doubles derive from it and
// change the members they are about. The inner stream is either borrowed (the caller keeps it alive)
// or shared. An explicit Dispose() disposes the inner stream too; destroying the wrapper does not.
#pragma once

#include <memory>

#include "platform/Stream.h"

namespace TestSupport {

class ForwardingStream : public Platform::Stream {
 public:
  explicit ForwardingStream(Platform::Stream& inner) : inner_(&inner) {}
  explicit ForwardingStream(std::shared_ptr<Platform::Stream> inner) : owner_(std::move(inner)), inner_(owner_.get()) {}
  ~ForwardingStream() override { DisposeFromDestructor(); }

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  Platform::Stream& Inner() const noexcept { return *inner_; }

  bool CanRead() const override { return inner_->CanRead(); }
  bool CanSeek() const override { return inner_->CanSeek(); }
  bool CanWrite() const override { return inner_->CanWrite(); }
  int64_t Length() const override { return inner_->Length(); }
  int64_t Position() const override { return inner_->Position(); }
  void SetPosition(int64_t value) override { inner_->SetPosition(value); }

  int32_t Read(std::span<uint8_t> buffer) override { return inner_->Read(buffer); }
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    return inner_->Read(buffer, offset, count);
  }
  int32_t ReadByte() override { return inner_->ReadByte(); }
  void Write(std::span<const uint8_t> buffer) override { inner_->Write(buffer); }
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    inner_->Write(buffer, offset, count);
  }
  void WriteByte(uint8_t value) override { inner_->WriteByte(value); }

  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override { return inner_->Seek(offset, origin); }
  void SetLength(int64_t value) override { inner_->SetLength(value); }
  void Flush() override { inner_->Flush(); }

 protected:
  void Dispose(bool disposing) override {
    if (disposing) {
      inner_->Dispose();
    }
  }

 private:
  std::shared_ptr<Platform::Stream> owner_;
  Platform::Stream* inner_;
};

}  // namespace TestSupport
