// File: mime/Multipart.h
//
// The container node of a body tree: child entities separated by boundary lines, with the raw
// preamble and epilogue a parsed multipart had. MultipartAlternative and MultipartRelated are the
// containers the body builder makes; the related one knows its root part. Boundary is the parser's
// record of an active delimiter.
//
// Example:
//   auto mixed = std::make_shared<Multipart>("mixed");   // boundary "=-" + 24 base64 characters
//   mixed->Add(textPart);
//   mixed->Add(attachment);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mime/MimeEntity.h"
#include "platform/Bytes.h"

namespace Missive {

class Multipart : public MimeEntity {
 public:
  explicit Multipart(std::string_view subtype = "mixed");
  explicit Multipart(const MimeEntityConstructorArgs& args);
  ~Multipart() override;

  // "=-" and the base64 of 16 bytes from the cryptographic source (26 characters).
  static std::string GenerateBoundary();

  int32_t Count() const noexcept { return static_cast<int32_t>(children_.size()); }
  bool IsReadOnly() const noexcept { return false; }
  void Add(std::shared_ptr<MimeEntity> entity);
  void Insert(int32_t index, std::shared_ptr<MimeEntity> entity);
  void RemoveAt(int32_t index);
  const std::shared_ptr<MimeEntity>& operator[](int32_t index) const;
  void Set(int32_t index, std::shared_ptr<MimeEntity> value);
  bool Contains(const std::shared_ptr<MimeEntity>& entity) const { return IndexOf(entity) >= 0; }
  int32_t IndexOf(const std::shared_ptr<MimeEntity>& entity) const;
  void Clear(bool dispose = false);
  std::vector<std::shared_ptr<MimeEntity>>::const_iterator begin() const;
  std::vector<std::shared_ptr<MimeEntity>>::const_iterator end() const;

  const std::optional<Platform::Bytes>& PreambleBytes() const noexcept { return preamble_; }
  void SetPreambleBytes(std::optional<Platform::Bytes> value) { preamble_ = std::move(value); }
  const std::optional<Platform::Bytes>& EpilogueBytes() const noexcept { return epilogue_; }
  void SetEpilogueBytes(std::optional<Platform::Bytes> value) { epilogue_ = std::move(value); }
  bool MissingEndBoundary() const noexcept { return missingEndBoundary_; }
  void SetMissingEndBoundary(bool value) noexcept { missingEndBoundary_ = value; }

  void WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
               const Platform::CancellationToken& token = {}) override;

 protected:
  void Dispose(bool disposing) override;
  void CheckList() const { CheckDisposed("Multipart"); }

 private:
  std::vector<std::shared_ptr<MimeEntity>> children_;
  std::optional<Platform::Bytes> preamble_;
  std::optional<Platform::Bytes> epilogue_;
  bool missingEndBoundary_ = false;
  Platform::ScopedEventConnection boundaryConnection_;
};

class MultipartAlternative : public Multipart {
 public:
  MultipartAlternative() : Multipart("alternative") {}
  explicit MultipartAlternative(const MimeEntityConstructorArgs& args) : Multipart(args) {}
};

class MultipartRelated : public Multipart {
 public:
  MultipartRelated() : Multipart("related") {}
  explicit MultipartRelated(const MimeEntityConstructorArgs& args) : Multipart(args) {}

  // The root part: replaces the child that GetRootIndex names, or goes first; sets "type" (and
  // "start" when the root is not the first child). ArgumentNullException ("value").
  void SetRoot(std::shared_ptr<MimeEntity> value);
  std::shared_ptr<MimeEntity> Root();
  int32_t GetRootIndex();
  // The child a cid: URI, an absolute or a relative location names; -1 when none.
  int32_t IndexOf(const Platform::Uri& uri);
  using Multipart::IndexOf;
};

class MultipartReport : public Multipart {
 public:
  using Multipart::Multipart;
};

namespace Cryptography {
class MultipartEncrypted : public Multipart {
 public:
  using Multipart::Multipart;
};
class MultipartSigned : public Multipart {
 public:
  using Multipart::Multipart;
};
}  // namespace Cryptography

// The parser's record of an active delimiter.
class Boundary {
 public:
  Boundary(std::string_view boundary, std::shared_ptr<Boundary> outer);
  static std::shared_ptr<Boundary> CreateMboxBoundary();

  Platform::Bytes DelimiterBytes;       // "--" + boundary + "--" (or "From ")
  int32_t OpenDelimiterLength = 0;      // without the closing "--"
  int32_t LongestDelimiterLength = 0;   // the largest in the chain
  std::shared_ptr<Boundary> Outer;

 private:
  Boundary() = default;
};

}  // namespace Missive
