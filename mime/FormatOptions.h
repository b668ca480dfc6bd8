// File: mime/FormatOptions.h
//
// The choices that shape the bytes of written headers and bodies: fold width, new-line sequence,
// headers to leave out, parameter encoding and a few flags. Default() is one shared instance that
// cannot be changed (its setters raise InvalidOperationException); a writer that needs another
// value works on a Clone(). NewLine is CR LF on every operating system.
//
// Example:
//   Missive::FormatOptions options = Missive::FormatOptions::Default().Clone();
//   options.SetInternational(true);
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

namespace Missive {

// Defined with the header list: the well-known header fields.
enum class HeaderId : int32_t;

enum class LineEndingStyle : uint8_t { Lf = 0, CrLf = 1, LfAndCrLf = 2 };

// How parameter values that need encoding are written; Default on a single parameter means that
// the options decide.
enum class ParameterEncodingMethod : int32_t { Default = 0, Rfc2231 = 1, Rfc2047 = 2 };

namespace IO::Filters {
class IMimeFilter;
}  // namespace IO::Filters

class FormatOptions {
 public:
  // FoldWidth 78, CrLf, no skipped headers, RFC 2231 parameters, every flag false.
  FormatOptions();
  // Copies every option; the copy is never the default instance.
  FormatOptions(const FormatOptions& other) = default;
  // InvalidOperationException when the target is Default().
  FormatOptions& operator=(const FormatOptions& other);

  // The shared default instance.
  static FormatOptions& Default();
  bool IsDefault() const noexcept { return this == &Default(); }

  int32_t FoldWidth() const noexcept { return foldWidth_; }
  LineEndingStyle LineEnding() const noexcept { return lineEnding_; }
  ParameterEncodingMethod ParameterEncoding() const noexcept { return parameterEncoding_; }
  bool QuoteAllParameterValues() const noexcept { return quoteAllParameterValues_; }
  bool MixedHeaderCharsets() const noexcept { return mixedHeaderCharsets_; }
  bool EnsureNewLine() const noexcept { return ensureNewLine_; }
  bool International() const noexcept { return international_; }

  // InvalidOperationException "The default formatting options cannot be changed." on Default().
  void SetEnsureNewLine(bool value);
  void SetInternational(bool value);

  // The headers that writers leave out. The set of Default() stays empty: adding or removing raises
  // the same InvalidOperationException there.
  const std::set<HeaderId>& SkippedHeaders() const noexcept { return skippedHeaders_; }
  void AddSkippedHeader(HeaderId id);
  void RemoveSkippedHeader(HeaderId id);

  // "\r\n" for CrLf, else "\n".
  std::string_view NewLine() const noexcept;
  // The bytes of NewLine().
  static std::string_view NewLineBytes(LineEndingStyle style) noexcept;

  // A new Unix2DosFilter for CrLf, else a new Dos2UnixFilter; ensureNewLine makes the filter end
  // content without a final line break with one at its flush.
  std::shared_ptr<IO::Filters::IMimeFilter> CreateNewLineFilter(bool ensureNewLine) const;

  // A copy with its own SkippedHeaders set; never the default instance, so its setters work.
  FormatOptions Clone() const { return *this; }

 private:
  void ThrowIfDefault() const;

  int32_t foldWidth_ = 78;
  LineEndingStyle lineEnding_ = LineEndingStyle::CrLf;
  std::set<HeaderId> skippedHeaders_;
  ParameterEncodingMethod parameterEncoding_ = ParameterEncodingMethod::Rfc2231;
  bool quoteAllParameterValues_ = false;
  bool mixedHeaderCharsets_ = false;
  bool ensureNewLine_ = false;
  bool international_ = false;
};

}  // namespace Missive
