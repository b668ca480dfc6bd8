/*
 * Implements the filter-chain stream. Writes run the caller's block through each filter's Filter
 * in order and write any non-empty result to the source. lastWasWrite_ and flushed_ decide whether
 * Flush runs each filter's Flush, chaining their outputs. Reads fill readBuffer_ from the source,
 * filter it, and keep the result in block_ to hand out over later calls. A FilteredStream source
 * is called through its own Read and Write, so it applies its checks and filters too.
 */
#include "mime/io/FilteredStream.h"

#include <algorithm>
#include <cstring>

#include "mime/io/StreamChecks.h"
#include "platform/Exception.h"

namespace Missive::IO {

namespace {
constexpr const char* kName = "FilteredStream";
}  // namespace

// The cast is done once. For a source of any other type, filteredSource_ stays null and the
// source's plain Read and Write are used.
FilteredStream::FilteredStream(Platform::Stream& source)
    : source_(source), filteredSource_(dynamic_cast<FilteredStream*>(&source)) {}

FilteredStream::~FilteredStream() { DisposeFromDestructor(); }

void FilteredStream::CheckDisposed() const {
  if (disposed_) Internal::ThrowDisposed(kName);
}

void FilteredStream::CheckCanRead() const {
  if (!source_.CanRead()) Internal::ThrowNotSupported(Internal::NoRead);
}

void FilteredStream::CheckCanWrite() const {
  if (!source_.CanWrite()) Internal::ThrowNotSupported(Internal::NoWrite);
}

void FilteredStream::Add(std::shared_ptr<Filters::IMimeFilter> filter) {
  // The null check comes before the disposal check, so a null filter on a disposed stream raises
  // ArgumentNullException.
  if (!filter) {
    throw Platform::ArgumentNullException("filter");
  }
  CheckDisposed();
  filters_.push_back(std::move(filter));
}

int64_t FilteredStream::Length() const { throw Platform::NotSupportedException("Cannot get the length of the stream"); }

int64_t FilteredStream::Position() const { Internal::ThrowNotSupported(Internal::NoSeek); }

void FilteredStream::SetPosition(int64_t /*value*/) { Internal::ThrowNotSupported(Internal::NoSeek); }

int64_t FilteredStream::Seek(int64_t /*offset*/, Platform::SeekOrigin /*origin*/) {
  Internal::ThrowNotSupported(Internal::NoSeek);
}

void FilteredStream::SetLength(int64_t /*value*/) {
  CheckDisposed();
  throw Platform::NotSupportedException("Cannot set a length on the stream");
}

// ---- Reading ------------------------------------------------------------------------------------

int32_t FilteredStream::Read(std::span<uint8_t> buffer) { return Read(buffer, Platform::CancellationToken::None()); }

int32_t FilteredStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return Read(buffer, offset, count, Platform::CancellationToken::None());
}

int32_t FilteredStream::Read(std::span<uint8_t> buffer, const Platform::CancellationToken& token) {
  CheckDisposed();
  CheckCanRead();
  return ReadCore(buffer, token);
}

int32_t FilteredStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count,
                             const Platform::CancellationToken& token) {
  CheckDisposed();
  CheckCanRead();
  Internal::ValidateArguments(buffer.size(), offset, count);
  return ReadCore(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)), token);
}

int32_t FilteredStream::ReadFromSource(std::span<uint8_t> buffer, const Platform::CancellationToken& token) {
  if (filteredSource_ != nullptr) {
    return filteredSource_->Read(buffer, token);
  }
  token.ThrowIfCancellationRequested();
  return source_.Read(buffer);
}

int32_t FilteredStream::ReadCore(std::span<uint8_t> buffer, const Platform::CancellationToken& token) {
  // Marking the stream as reading makes a later Flush return at once, so the filters are never
  // flushed after reads.
  lastWasWrite_ = false;
  // An empty buffer returns 0 without touching the source, so 0 marks the end only for non-empty
  // buffers.
  if (buffer.empty()) {
    return 0;
  }
  // A block of the source may filter to nothing (white space before base64, the preamble before a
  // uuencoded "begin" line): read on until the chain gives output or the source ends.
  while (block_.empty()) {
    if (readBuffer_.empty()) {
      readBuffer_.resize(kReadBufferSize);
    }
    const int32_t read = ReadFromSource(readBuffer_, token);
    // A 0 or negative source result is passed straight back. Whatever a filter still holds, such
    // as part of an encoded group, never comes out.
    if (read <= 0) {
      return read;
    }
    std::span<const uint8_t> block(readBuffer_.data(), static_cast<size_t>(read));
    for (const auto& filter : filters_) {
      block = filter->Filter(block);
    }
    // block_ views the last filter's output, or readBuffer_ itself when there are no filters. The
    // loop reads the source again only once block_ is drained.
    block_ = block;
  }
  // Example: 10 filtered bytes and a 4-byte buffer give Reads of 4, 4 and 2 before the source is
  // read again.
  const size_t count = std::min(buffer.size(), block_.size());
  std::memcpy(buffer.data(), block_.data(), count);
  block_ = block_.subspan(count);
  return static_cast<int32_t>(count);
}

// ---- Writing ------------------------------------------------------------------------------------

void FilteredStream::Write(std::span<const uint8_t> buffer) { Write(buffer, Platform::CancellationToken::None()); }

void FilteredStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  Write(buffer, offset, count, Platform::CancellationToken::None());
}

void FilteredStream::Write(std::span<const uint8_t> buffer, const Platform::CancellationToken& token) {
  CheckDisposed();
  CheckCanWrite();
  WriteCore(buffer, token);
}

void FilteredStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count,
                           const Platform::CancellationToken& token) {
  CheckDisposed();
  CheckCanWrite();
  Internal::ValidateArguments(buffer.size(), offset, count);
  WriteCore(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)), token);
}

void FilteredStream::WriteToSource(std::span<const uint8_t> block, const Platform::CancellationToken& token) {
  if (filteredSource_ != nullptr) {
    filteredSource_->Write(block, token);
    return;
  }
  token.ThrowIfCancellationRequested();
  source_.Write(block);
}

void FilteredStream::WriteCore(std::span<const uint8_t> buffer, const Platform::CancellationToken& token) {
  lastWasWrite_ = true;
  // Clearing flushed_ starts a new series, so the next Flush runs the filters' Flush again.
  flushed_ = false;
  std::span<const uint8_t> block = buffer;
  for (const auto& filter : filters_) {
    block = filter->Filter(block);
  }
  if (!block.empty()) {
    WriteToSource(block, token);
  }
}

void FilteredStream::Flush() { Flush(Platform::CancellationToken::None()); }

void FilteredStream::Flush(const Platform::CancellationToken& token) {
  CheckDisposed();
  CheckCanWrite();
  // lastWasWrite_ starts true, so a Flush before any Read or Write still flushes the filters with
  // empty input.
  if (!lastWasWrite_) {
    return;
  }
  std::span<const uint8_t> block;
  if (!flushed_) {
    for (const auto& filter : filters_) {
      // The first filter's Flush gets an empty span, and each later one gets what the previous one
      // flushed out, so a base64 tail reaches a newline filter placed after the encoder.
      block = filter->Flush(block);
    }
    flushed_ = true;
  }
  if (!block.empty()) {
    WriteToSource(block, token);
  }
}

// Only member state is reset. Nothing is flushed or written and the source stays open, so encoder
// output still pending is dropped unless Flush came first.
void FilteredStream::Dispose(bool /*disposing*/) {
  filters_.clear();
  readBuffer_ = Platform::Bytes();
  block_ = {};
  disposed_ = true;
}

}  // namespace Missive::IO
