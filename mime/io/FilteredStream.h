// File: mime/io/FilteredStream.h
//
// A stream that passes every block through an ordered chain of filters on its way to or from a
// source stream. It is used in one direction: a series of writes and one Flush, or a series of
// reads. The source is not owned (disposing the filtered stream leaves it open) and is never
// flushed by it.
//
// Writes: each block goes through every filter's Filter, and what comes out is written to the
// source. Flush runs every filter's Flush once per series of writes (a second Flush writes
// nothing). Reads: 4096-byte blocks of the source go through every filter's Filter (never Flush),
// and Read keeps reading until the chain gives some output or the source ends, so a Read of 0
// always means the end.
//
// Disposal neither flushes nor writes: callers flush. The asynchronous forms and time-outs of the
// stream interface are not provided.
//
// Example:
//   FilteredStream filtered(output);
//   filtered.Add(EncoderFilter::Create(ContentEncoding::Base64, 78));
//   filtered.Add(std::make_shared<Unix2DosFilter>());
//   content.CopyTo(filtered);
//   filtered.Flush();
//   filtered.Dispose();
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mime/io/IMimeFilter.h"
#include "platform/Bytes.h"
#include "platform/CancellationToken.h"
#include "platform/Stream.h"

namespace Missive::IO {

class FilteredStream final : public Platform::Stream {
 public:
  explicit FilteredStream(Platform::Stream& source);
  // Over another filtered stream (which is called directly, with the caller's cancellation token).
  // Never a copy: filtered streams are not copyable.
  explicit FilteredStream(FilteredStream& source) : FilteredStream(static_cast<Platform::Stream&>(source)) {}
  FilteredStream(const FilteredStream&) = delete;
  FilteredStream& operator=(const FilteredStream&) = delete;
  ~FilteredStream() override;

  using Stream::Dispose;

  Platform::Stream& Source() const noexcept { return source_; }

  // Appends a filter to the chain. ArgumentNullException ("filter"); ObjectDisposedException.
  void Add(std::shared_ptr<Filters::IMimeFilter> filter);

  // The source's capabilities; a filtered stream never seeks.
  bool CanRead() const override { return source_.CanRead(); }
  bool CanWrite() const override { return source_.CanWrite(); }
  bool CanSeek() const override { return false; }

  // NotSupportedException: "Cannot get the length of the stream", "The stream does not support
  // seeking", "Cannot set a length on the stream" (after the disposal check).
  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void SetLength(int64_t value) override;

  // Checks, in order: disposal, the capability ("The stream does not support reading" / "...
  // writing"), the arguments of the array forms (ArgumentOutOfRangeException "offset", "count").
  // A canceled token raises OperationCanceledException before the source is touched.
  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Read(std::span<uint8_t> buffer, const Platform::CancellationToken& token);
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count, const Platform::CancellationToken& token);

  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  void Write(std::span<const uint8_t> buffer, const Platform::CancellationToken& token);
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count, const Platform::CancellationToken& token);

  void Flush() override;
  void Flush(const Platform::CancellationToken& token);

 protected:
  void Dispose(bool disposing) override;

 private:
  static constexpr size_t kReadBufferSize = 4096;

  void CheckDisposed() const;
  void CheckCanRead() const;
  void CheckCanWrite() const;
  int32_t ReadCore(std::span<uint8_t> buffer, const Platform::CancellationToken& token);
  void WriteCore(std::span<const uint8_t> buffer, const Platform::CancellationToken& token);
  void WriteToSource(std::span<const uint8_t> block, const Platform::CancellationToken& token);
  int32_t ReadFromSource(std::span<uint8_t> buffer, const Platform::CancellationToken& token);

  Platform::Stream& source_;
  FilteredStream* filteredSource_;  // the source when it is itself a filtered stream
  std::vector<std::shared_ptr<Filters::IMimeFilter>> filters_;
  Platform::Bytes readBuffer_;
  std::span<const uint8_t> block_;  // filtered bytes not yet handed out
  bool lastWasWrite_ = true;
  bool flushed_ = false;
  bool disposed_ = false;
};

}  // namespace Missive::IO
