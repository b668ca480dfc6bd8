/*
 * Implements the option values and guards the shared default against change. Every setter and copy
 * assignment first calls ThrowIfDefault, which compares the object's address with Default(). Only
 * that single instance is refused: copies made by the copy constructor or Clone live at other
 * addresses and stay writable. The new-line helpers map the line-ending style to bytes and to a
 * conversion filter.
 */
#include "mime/FormatOptions.h"

#include "mime/io/Dos2UnixFilter.h"
#include "mime/io/Unix2DosFilter.h"
#include "platform/Exception.h"

namespace Missive {

FormatOptions::FormatOptions() = default;

FormatOptions& FormatOptions::Default() {
  // Never destroyed: writers may still format during static destruction.
  static auto* instance = new FormatOptions();
  return *instance;
}

void FormatOptions::ThrowIfDefault() const {
  if (IsDefault()) {
    throw Platform::InvalidOperationException("The default formatting options cannot be changed.");
  }
}

FormatOptions& FormatOptions::operator=(const FormatOptions& other) {
  // The check runs before any field is copied, so a refused assignment leaves Default() unchanged.
  ThrowIfDefault();
  foldWidth_ = other.foldWidth_;
  lineEnding_ = other.lineEnding_;
  skippedHeaders_ = other.skippedHeaders_;
  parameterEncoding_ = other.parameterEncoding_;
  quoteAllParameterValues_ = other.quoteAllParameterValues_;
  mixedHeaderCharsets_ = other.mixedHeaderCharsets_;
  ensureNewLine_ = other.ensureNewLine_;
  international_ = other.international_;
  return *this;
}

void FormatOptions::SetEnsureNewLine(bool value) {
  ThrowIfDefault();
  ensureNewLine_ = value;
}

void FormatOptions::SetInternational(bool value) {
  ThrowIfDefault();
  international_ = value;
}

void FormatOptions::AddSkippedHeader(HeaderId id) {
  ThrowIfDefault();
  skippedHeaders_.insert(id);
}

void FormatOptions::RemoveSkippedHeader(HeaderId id) {
  ThrowIfDefault();
  skippedHeaders_.erase(id);
}

std::string_view FormatOptions::NewLineBytes(LineEndingStyle style) noexcept {
  // Only CrLf yields CR LF; Lf and LfAndCrLf both yield a lone LF.
  return style == LineEndingStyle::CrLf ? std::string_view("\r\n") : std::string_view("\n");
}

std::string_view FormatOptions::NewLine() const noexcept { return NewLineBytes(lineEnding_); }

std::shared_ptr<IO::Filters::IMimeFilter> FormatOptions::CreateNewLineFilter(bool ensureNewLine) const {
  // This follows the same split as NewLineBytes, so LfAndCrLf also gets a Dos2UnixFilter.
  if (lineEnding_ == LineEndingStyle::CrLf) {
    return std::make_shared<IO::Filters::Unix2DosFilter>(ensureNewLine);
  }
  return std::make_shared<IO::Filters::Dos2UnixFilter>(ensureNewLine);
}

}  // namespace Missive
