// The TNEF reader in the tolerant mode and the attachment extraction on arbitrary bytes, over a
// seekable input (lengths checked against it) and, for inputs whose first byte is odd, over a
// forward-only one (values read in bounded pieces; a value the input ends inside is TruncatedStream,
// as the framing of a seekable input makes it). Every record also becomes a MIME part, which must
// have a name. Success and the failures the extraction promises (a Content-Type or Content-Disposition value refused, a
// value read as a type it does not have, an OLE date or FILETIME out of range) are fine; anything
// else aborts, as do sanitizer reports, hangs and records larger than the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "msg_reader/mime/MessagePart.h"
#include "msg_reader/tnef/Part.h"
#include "msg_reader/tnef/TnefReader.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace {

// A read-only stream that cannot tell its length.
class ForwardOnlyStream : public Platform::Stream {
 public:
  explicit ForwardOnlyStream(std::span<const uint8_t> data) : data_(data) {}
  ~ForwardOnlyStream() override { DisposeFromDestructor(); }
  using Stream::Read;
  using Stream::Write;
  bool CanRead() const override { return true; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return false; }
  int64_t Length() const override { throw Platform::NotSupportedException(); }
  int64_t Position() const override { throw Platform::NotSupportedException(); }
  void SetPosition(int64_t) override { throw Platform::NotSupportedException(); }
  int32_t Read(std::span<uint8_t> buffer) override {
    const size_t count = std::min({buffer.size(), data_.size() - position_, size_t{977}});
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return static_cast<int32_t>(count);
  }
  void Write(std::span<const uint8_t>) override { throw Platform::NotSupportedException(); }
  int64_t Seek(int64_t, Platform::SeekOrigin) override { throw Platform::NotSupportedException(); }
  void SetLength(int64_t) override { throw Platform::NotSupportedException(); }
  void Flush() override {}

 private:
  std::span<const uint8_t> data_;
  size_t position_ = 0;
};

const bool kRegistered = [] {
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kRegistered;
  using namespace RivUroraz::Tnef;
  const std::span<const uint8_t> bytes(data, size);
  std::shared_ptr<Platform::Stream> stream;
  if (size > 0 && (data[0] & 1) != 0) {
    stream = std::make_shared<ForwardOnlyStream>(bytes);
  } else {
    stream = std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(bytes.begin(), bytes.end()));
  }
  TnefReader reader(std::move(stream), 0, ComplianceMode::Tolerant);
  try {
    for (const auto& record : Part::ExtractAttachments(reader)) {
      if (record->Bytes() && record->Bytes()->size() > size) std::abort();
      RivUroraz::Mime::MessagePart part(*record);
      if (!part.Name() || part.Name()->empty()) std::abort();
    }
  } catch (const Platform::ArgumentException&) {
  } catch (const Platform::FormatException&) {
  } catch (const Platform::InvalidOperationException&) {
  }
  reader.Dispose();
  return 0;
}
