// File: msg_reader/mime/ContentDisposition.h
//
// ContentDisposition: the value of a Content-Disposition header as the small MIME reader keeps it:
// the disposition type ("attachment" by default; any non-empty text is accepted), the file name,
// the three dates, the size and the other parameters (names compared ignoring case). The grammar of
// a whole value is ContentType's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msg_reader/mime/HeaderParameters.h"
#include "platform/DateTime.h"

namespace RivUroraz::Mime {

class ContentDisposition {
 public:
  ContentDisposition();
  // Parses a whole value ("attachment; filename=a.pdf"); the file-name, size and date parameters
  // are kept as parameters only. FormatException when a parameter does not read; ArgumentException
  // for an empty type.
  explicit ContentDisposition(std::string_view value);

  const std::string& DispositionType() const noexcept { return dispositionType_; }
  // SetDispositionType: ArgumentException (parameter "value") for an empty text.
  void SetDispositionType(std::string_view value);
  // Inline: the type is "inline", ignoring ASCII case.
  bool Inline() const noexcept;

  const std::optional<std::string>& FileName() const noexcept { return fileName_; }
  void SetFileName(std::optional<std::string> value) { fileName_ = std::move(value); }
  const std::optional<Platform::DateTime>& CreationDate() const noexcept { return creationDate_; }
  void SetCreationDate(std::optional<Platform::DateTime> value) { creationDate_ = value; }
  const std::optional<Platform::DateTime>& ModificationDate() const noexcept { return modificationDate_; }
  void SetModificationDate(std::optional<Platform::DateTime> value) { modificationDate_ = value; }
  const std::optional<Platform::DateTime>& ReadDate() const noexcept { return readDate_; }
  void SetReadDate(std::optional<Platform::DateTime> value) { readDate_ = value; }
  // -1 when not set.
  int64_t Size() const noexcept { return size_; }
  void SetSize(int64_t value) { size_ = value; }

  const HeaderParameters& Parameters() const noexcept { return parameters_; }
  std::optional<std::string> Parameter(std::string_view name) const;
  void SetParameter(std::string_view name, std::string value) { parameters_.Set(std::string(name), std::move(value)); }

  // "type; filename=...; size=...; name=value" (dates in the RFC 822 form, invariant).
  std::string ToString() const;

 private:
  std::string dispositionType_;
  std::optional<std::string> fileName_;
  std::optional<Platform::DateTime> creationDate_;
  std::optional<Platform::DateTime> modificationDate_;
  std::optional<Platform::DateTime> readDate_;
  int64_t size_ = -1;
  HeaderParameters parameters_;
};

}  // namespace RivUroraz::Mime
