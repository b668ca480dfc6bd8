/*
 * Holds a leaf part's bytes as a readable, seekable stream and copies them out. WriteTo reads from
 * position 0 in 4096-byte blocks, hands the cancellation token to filtered streams and otherwise
 * checks it itself before each read and write. It rewinds the source after a copy, whether the
 * copy succeeds or fails. DecodeTo puts a decoder for the content's encoding in front of the
 * output and reuses WriteTo. Dispose releases the stream, and a null stream_ marks the content as
 * disposed.
 */
#include "mime/MimeContent.h"

#include <array>

#include "mime/io/DecoderFilter.h"
#include "mime/io/FilteredStream.h"
#include "platform/Exception.h"

namespace Missive {

namespace {

// Swallows its own failure so the copy's original exception is the one rethrown.
void Rewind(Platform::Stream& stream) noexcept {
  try {
    stream.SetPosition(0);
  } catch (...) {
    // A stream that cannot be rewound after a failed copy: the next write reports it.
  }
}

}  // namespace

MimeContent::MimeContent(std::shared_ptr<Platform::Stream> stream, ContentEncoding encoding)
    : stream_(std::move(stream)), encoding_(encoding) {
  if (!stream_) throw Platform::ArgumentNullException("stream");
  if (!stream_->CanRead()) throw Platform::ArgumentException("The stream does not support reading.", "stream");
  if (!stream_->CanSeek()) throw Platform::ArgumentException("The stream does not support seeking.", "stream");
}

// Destructors must not throw, so any exception from disposing the stream is dropped.
MimeContent::~MimeContent() {
  try {
    Dispose(true);
  } catch (...) {
  }
}

void MimeContent::CheckDisposed() const {
  if (!stream_) throw Platform::ObjectDisposedException("MimeContent");
}

void MimeContent::WriteTo(Platform::Stream& output, const Platform::CancellationToken& token) const {
  CheckDisposed();
  auto* filteredOutput = dynamic_cast<IO::FilteredStream*>(&output);
  auto* filteredInput = dynamic_cast<IO::FilteredStream*>(stream_.get());
  std::array<uint8_t, 4096> buffer;
  // Each copy starts at the beginning, whatever an earlier reader left behind.
  stream_->SetPosition(0);
  try {
    while (true) {
      int32_t n;
      if (filteredInput != nullptr) {
        n = filteredInput->Read(std::span<uint8_t>(buffer), token);
      } else {
        token.ThrowIfCancellationRequested();
        n = stream_->Read(std::span<uint8_t>(buffer));
      }
      // A read of 0 bytes (or fewer) ends the copy.
      if (n < 1) break;
      auto block = std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n));
      if (filteredOutput != nullptr) {
        filteredOutput->Write(block, token);
      } else {
        token.ThrowIfCancellationRequested();
        output.Write(block);
      }
    }
  } catch (...) {
    Rewind(*stream_);
    throw;
  }
  stream_->SetPosition(0);
}

void MimeContent::DecodeTo(Platform::Stream& output, const Platform::CancellationToken& token) const {
  CheckDisposed();
  IO::FilteredStream filtered(output);
  filtered.Add(IO::Filters::DecoderFilter::Create(encoding_));
  WriteTo(filtered, token);
  // Flush pushes out whatever the filter chain still holds before the wrapper is disposed.
  filtered.Flush(token);
  filtered.Dispose();
}

void MimeContent::Dispose() { Dispose(true); }

void MimeContent::Dispose(bool disposing) {
  if (disposing && stream_) {
    // stream_ is already null while the stream is being disposed, so CheckDisposed fails from then
    // on and a second Dispose does nothing.
    auto stream = std::move(stream_);
    stream_.reset();
    stream->Dispose();
  }
}

}  // namespace Missive
