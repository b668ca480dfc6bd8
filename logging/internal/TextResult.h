// TextResult: the result of a text routine that gives back its input when nothing needs to change.
// It is either a view of text the routine did not copy (the caller's text, or a fixed text of the
// routine) or a text of its own. IsCopy() tells the two apart, so a caller can skip its own work
// when its input came back unchanged.
//
// A borrowed result views the caller's text: keep that text alive (and unchanged) while the result
// is used. Moving a TextResult keeps its view valid.
//
// Example:
//   std::string text = ...;
//   Inkwell::Internal::TextResult clean = XmlHelper::RemoveInvalidXmlChars(text);
//   if (clean.IsCopy()) text = std::move(clean).ToString();
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Inkwell::Internal {

class TextResult {
 public:
  TextResult() noexcept = default;
  // A view of text the routine did not copy.
  explicit TextResult(std::string_view borrowed) noexcept : borrowed_(borrowed) {}
  // A text of the routine's own.
  explicit TextResult(std::string owned) noexcept : owned_(std::move(owned)) {}

  // True when the result is a new text rather than a view of the input (or of a fixed text).
  bool IsCopy() const noexcept { return owned_.has_value(); }
  std::string_view View() const noexcept { return owned_ ? std::string_view(*owned_) : borrowed_; }
  operator std::string_view() const noexcept { return View(); }  // NOLINT: a result reads as its text
  // The text as a string of its own (moved out when the result owns one).
  std::string ToString() const& { return std::string(View()); }
  std::string ToString() && { return owned_ ? std::move(*owned_) : std::string(borrowed_); }

  friend bool operator==(const TextResult& left, std::string_view right) noexcept { return left.View() == right; }

 private:
  std::string_view borrowed_;
  std::optional<std::string> owned_;
};

}  // namespace Inkwell::Internal
