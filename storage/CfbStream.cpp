/*
 * Presents one stream entry of a compound file as a seekable stream by forwarding to an inner
 * EntryStream, chosen by comparing the entry's size with MiniStreamCutoffSize. Each reading or
 * writing member first checks that neither this object nor the file, seen through the shared
 * RootContext, is closed. Changes also check writability and that no other registered stream
 * object uses the entry. Length changes go through Resize, which resizes the inner stream in
 * place, or, when the new length crosses the cut-off, lets MoveTo copy the kept bytes into a fresh
 * stream of the other kind and swap it in.
 */
#include "storage/CfbStream.h"

#include <algorithm>
#include <limits>

#include "platform/Bytes.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "storage/FatStream.h"
#include "storage/MiniFatStream.h"
#include "storage/RootContext.h"
#include "storage/SectorDataCache.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {
constexpr std::string_view kObjectName = "Cfb.CfbStream";
}  // namespace

CfbStream::CfbStream(std::shared_ptr<RootContextSite> site, DirectoryEntry entry,
                     std::shared_ptr<const Storage> parent)
    : site_(std::move(site)), parent_(std::move(parent)) {
  RootContext& context = site_->Context();
  // A size of exactly 4096 goes to the FatStream; only 0 to 4095 use the mini stream.
  if (entry.StreamSize < MiniStreamCutoffSize) {
    inner_ = std::make_unique<MiniFatStream>(context, std::move(entry));
  } else {
    inner_ = std::make_unique<FatStream>(context, std::move(entry));
  }
  // Streams register only when the file has a writer; that registry is what ThrowIfShared
  // consults, and registered_ lets Dispose unregister exactly once.
  if (context.Writer() != nullptr) {
    context.RegisterStream(*this);
    registered_ = true;
  }
}

CfbStream::~CfbStream() { DisposeFromDestructor(); }

void CfbStream::ThrowIfDisposed() const {
  // A closed file counts as disposed, so this stream fails once RootStorage is disposed even if
  // Dispose was never called on it.
  ThrowHelper::ThrowIfDisposed(kObjectName, disposed_ || site_->Context().IsClosed());
}

void CfbStream::ThrowIfNotWritable() const {
  if (!CanWrite()) {
    throw Platform::NotSupportedException(Platform::Wordings::StreamNoWrite);
  }
}

void CfbStream::ThrowIfShared() const {
  if (site_->Context().HasOtherStream(*this, Entry().EntryId)) {
    throw Platform::InvalidOperationException(
        "The stream is open more than once; it cannot be changed while another stream object uses it.");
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
  // The argument checks come before the disposed check, so bad arguments raise their own exception
  // even on a disposed stream.
  ThrowHelper::ThrowIfStreamArgumentsAreInvalid(buffer.size(), offset, count);
  ThrowIfDisposed();
  return inner_->Read(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

int32_t CfbStream::ReadByte() {
  uint8_t value = 0;
  // A zero-byte read means end of stream and gives -1; otherwise the result is the byte, 0 to 255.
  return Read(std::span<uint8_t>(&value, 1)) == 0 ? -1 : value;
}

void CfbStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfDisposed();
  ThrowIfNotWritable();
  // An empty write returns after the writability check but before the sharing check, so it changes
  // nothing.
  if (buffer.empty()) {
    return;
  }
  ThrowIfShared();
  const int64_t position = inner_->Position();
  const int64_t count = static_cast<int64_t>(buffer.size());
  // Tested before adding, so the sum cannot overflow; a position of 2^63 - 11 with 20 bytes to
  // write fails.
  if (position > std::numeric_limits<int64_t>::max() - count) {
    throw Platform::IOException(Platform::Wordings::StreamTooLong);
  }
  if (position + count > inner_->Length()) {
    // The write's own span is passed as the range to keep, because the write right after fills it;
    // position 100 and count 50 on a 120-byte stream resize to 150 and leave 100 to 150 to the
    // write.
    Resize(position + count, position, position + count);
  }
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
  ThrowIfShared();
  // The keep range is empty, so every byte gained by growth is cleared to zero.
  Resize(value, 0, 0);
}

void CfbStream::Resize(int64_t value, int64_t keepFrom, int64_t keepTo) {
  RootContext& context = site_->Context();
  // The current kind is taken from the inner stream's dynamic type, not from the stored size.
  const bool inMiniStream = dynamic_cast<const MiniFatStream*>(inner_.get()) != nullptr;
  // A 5000-byte stream cut to 100 moves into a MiniFatStream; a 4090-byte stream written out to
  // 4200 moves into a FatStream. Each new stream is built on a clone, so the old stream keeps its
  // own entry until the swap.
  if (value < MiniStreamCutoffSize && !inMiniStream) {
    MoveTo(std::make_unique<MiniFatStream>(context, inner_->Entry().Clone()), value, keepFrom, keepTo);
  } else if (value >= MiniStreamCutoffSize && inMiniStream) {
    MoveTo(std::make_unique<FatStream>(context, inner_->Entry().Clone()), value, keepFrom, keepTo);
  } else {
    inner_->Resize(value, keepFrom, keepTo);
  }
}

void CfbStream::MoveTo(std::unique_ptr<EntryStream> fresh, int64_t value, int64_t keepFrom, int64_t keepTo) {
  EntryStream& old = *inner_;
  const int64_t position = old.Position();
  // The kept length is the smaller of the old length and the new one: 5000 cut to 100 keeps 100,
  // and 300 grown to 4200 keeps 300.
  const int64_t kept = std::clamp<int64_t>(old.Length(), 0, value);
  try {
    // The copy fills the first `kept` bytes; only what lies beyond them is cleared.
    fresh->Resize(kept, 0, kept);
    old.Seek(0, Platform::SeekOrigin::Begin);
    // The buffer is never larger than the kept length, so keeping nothing gives an empty buffer
    // and the copy loop does not run.
    Platform::Bytes buffer(static_cast<size_t>(std::min<int64_t>(kept, kDefaultCopyBufferSize)));
    int64_t copied = 0;
    while (copied < kept) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(kept - copied, static_cast<int64_t>(buffer.size())));
      const int32_t read = old.Read(std::span<uint8_t>(buffer.data(), want));
      // A short or failed read stops the copy; the zero fill below supplies the rest.
      if (read <= 0) {
        break;
      }
      fresh->Write(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(read)));
      copied += read;
    }
    if (copied < kept) {
      // The old chain ended early: what it could not deliver reads as zeros, not as stale bytes.
      const std::span<const uint8_t> zeros = SectorDataCache::Zeros();
      while (copied < kept) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(kept - copied, static_cast<int64_t>(zeros.size())));
        fresh->Write(zeros.first(piece));
        copied += static_cast<int64_t>(piece);
      }
    }
    // The second resize moves from the kept length to the final one with the caller's keep range;
    // growing 300 to 4200 clears bytes 300 to 4200 outside that range.
    fresh->Resize(value, keepFrom, keepTo);
  } catch (...) {
    // Give back what the new chain took; the old stream stays as it was.
    try {
      // Cutting the fresh stream to zero gives back its sectors, and dropping its dirty entry
      // stops the clone from being written; errors here are swallowed so the original exception is
      // rethrown.
      fresh->Resize(0, 0, 0);
      fresh->TakeDirtyEntry();
    } catch (...) {
    }
    try {
      old.Seek(position, Platform::SeekOrigin::Begin);
    } catch (...) {
    }
    throw;
  }
  // The old position carries over, then the old chain is cut to nothing before the old stream is
  // retired.
  fresh->Seek(position, Platform::SeekOrigin::Begin);
  old.Resize(0, 0, 0);
  // The new entry replaces the old one, which is not worth writing first.
  old.TakeDirtyEntry();
  // inner_ is swapped before the old stream is disposed, so it never points at a disposed stream;
  // the fresh entry is then written at once.
  std::unique_ptr<EntryStream> retired = std::move(inner_);
  inner_ = std::move(fresh);
  retired->Dispose();
  inner_->WriteEntry();
}

void CfbStream::Flush() {
  ThrowIfDisposed();
  inner_->Flush();
}

void CfbStream::WriteEntry() {
  // Does nothing once this stream or the file is closed, so the file's flush can call it on every
  // stream it knows.
  if (!disposed_ && !site_->Context().IsClosed()) {
    inner_->WriteEntry();
  }
}

void CfbStream::Dispose(bool disposing) {
  // Dispose runs only once; later calls return at once.
  if (disposed_) {
    return;
  }
  disposed_ = true;
  RootContext& context = site_->Context();
  auto unregister = [&] {
    if (registered_) {
      context.UnregisterStream(*this);
      registered_ = false;
    }
  };
  if (disposing) {
    try {
      inner_->Dispose();
    } catch (...) {
      // Unregisters before rethrowing, so the context keeps no reference to a stream that is
      // already marked disposed.
      unregister();
      throw;
    }
  } else if (!context.IsClosed()) {
    // No I/O from a destructor: the file writes the changed entry when it is flushed or closed.
    try {
      // The destructor path does no I/O: a changed entry is handed to the context to write later,
      // and any exception is swallowed because this runs from a destructor.
      if (std::optional<DirectoryEntry> entry = inner_->TakeDirtyEntry()) {
        context.KeepEntry(std::move(*entry));
      }
    } catch (...) {
    }
  }
  // Reached on every path that did not throw, so a stream never stays registered after Dispose.
  unregister();
}

}  // namespace Cfb
