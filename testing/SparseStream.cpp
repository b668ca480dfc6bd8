/*
 * Keeps written data in a map from page number to 4 KiB page. Reads copy from the pages that exist
 * and give zeros for the ones that don't, and writes create zero-filled pages when they need them.
 * Length, position and the page map are shared by every member. Dispose marks the stream closed
 * and frees the pages, and after that any member that calls ThrowIfClosed raises.
 */
#include "testing/SparseStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace TestSupport {

SparseStream::~SparseStream() { DisposeFromDestructor(); }

void SparseStream::ThrowIfClosed() const {
  if (!open_) {
    throw Platform::ObjectDisposedException("", Platform::Wordings::StreamClosed);
  }
}

int64_t SparseStream::Length() const {
  ThrowIfClosed();
  return length_;
}

int64_t SparseStream::Position() const {
  ThrowIfClosed();
  return position_;
}

void SparseStream::SetPosition(int64_t value) {
  ThrowIfClosed();
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value", Platform::Wordings::NeedNonNegative);
  }
  position_ = value;
}

int32_t SparseStream::Read(std::span<uint8_t> buffer) {
  ThrowIfClosed();
  // A Seek or SetPosition past the end is allowed, and a read from there returns 0.
  if (position_ >= length_) {
    return 0;
  }
  // The cap keeps the count small enough to return as int32_t. For example, a 20-byte buffer with
  // 15 bytes left reads 15.
  const int64_t count = std::min<int64_t>({static_cast<int64_t>(buffer.size()), length_ - position_,
                                           std::numeric_limits<int32_t>::max()});
  int64_t done = 0;
  while (done < count) {
    const int64_t at = position_ + done;
    const int64_t inPage = at % PageSize;
    // Each piece stops at a page boundary. At an in-page offset of 4090, a 10-byte request is
    // split into a piece of 6 and then a piece of 4.
    const int64_t piece = std::min(count - done, PageSize - inPage);
    auto page = pages_.find(at / PageSize);
    uint8_t* target = buffer.data() + done;
    // Reading a page that was never written creates no page.
    if (page == pages_.end()) {
      std::memset(target, 0, static_cast<size_t>(piece));
    } else {
      std::memcpy(target, page->second->data() + inPage, static_cast<size_t>(piece));
    }
    done += piece;
  }
  position_ += done;
  return static_cast<int32_t>(done);
}

void SparseStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfClosed();
  const int64_t count = static_cast<int64_t>(buffer.size());
  // The check runs before any page is touched, so a write that would pass INT64_MAX changes
  // nothing.
  if (count > std::numeric_limits<int64_t>::max() - position_) {
    throw Platform::IOException(Platform::Wordings::StreamTooLong);
  }
  int64_t done = 0;
  while (done < count) {
    const int64_t at = position_ + done;
    const int64_t inPage = at % PageSize;
    const int64_t piece = std::min(count - done, PageSize - inPage);
    // operator[] inserts an empty pointer for a new page number, and the page is allocated just
    // below.
    std::unique_ptr<Page>& page = pages_[at / PageSize];
    if (!page) {
      page = std::make_unique<Page>();
      // The bytes of the new page outside the written piece must read as zero.
      page->fill(0);
    }
    std::memcpy(page->data() + inPage, buffer.data() + done, static_cast<size_t>(piece));
    done += piece;
  }
  position_ += count;
  // A write that ends before the current end does not shorten the stream.
  length_ = std::max(length_, position_);
}

int64_t SparseStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  ThrowIfClosed();
  ValidateSeekOrigin(origin);
  // SeekTarget adds the offset to this base and raises on a negative or overflowing target, so the
  // position is left unchanged when it fails.
  const int64_t base = origin == Platform::SeekOrigin::Begin ? 0 : origin == Platform::SeekOrigin::Current ? position_ : length_;
  position_ = SeekTarget(base, offset);
  return position_;
}

void SparseStream::SetLength(int64_t value) {
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value", Platform::Wordings::NeedNonNegative);
  }
  ThrowIfClosed();
  if (value < length_) {
    const int64_t lastPage = value / PageSize;
    // This drops every page numbered after the one that holds the new end.
    pages_.erase(pages_.upper_bound(lastPage), pages_.end());
    auto page = pages_.find(lastPage);
    if (page != pages_.end()) {
      // The tail of the last kept page is cleared from value % PageSize on, so growing the stream
      // again reads zeros.
      std::fill(page->second->begin() + value % PageSize, page->second->end(), uint8_t{0});
    }
  }
  length_ = value;
}

void SparseStream::Flush() { ThrowIfClosed(); }

void SparseStream::Dispose(bool /*disposing*/) {
  open_ = false;
  pages_.clear();
}

}  // namespace TestSupport
