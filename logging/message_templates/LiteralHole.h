// The items a message template parses into (TemplateEnumerator). Each item is a literal part,
// optionally followed by a hole:
//
//   Literal   Print: how many template bytes to copy from the current position; Skip: how many
//             bytes to step over after them. Skip 0 marks a literal-only item whose next byte (the
//             second brace of "{{" or "}}", or the end of the template) is stepped over; a hole
//             item skips the hole's own text: braces, prefix and content.
//   Hole      Name (the index in decimal for a positional hole), Format (absent when the hole has
//             none; escaped braces already undone), CaptureType, Index (the positional number, or
//             -1 for a named hole) and Alignment (0: none).
//
// Example: "Hi {name,-8:l}!" gives {Print 3, Skip 11, hole "name", alignment -8, format "l"}, then
// the literal-only {Print 1, Skip 0}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "logging/message_templates/CaptureType.h"

namespace Inkwell::MessageTemplates {

struct Literal {
  std::size_t Print = 0;
  std::size_t Skip = 0;
};

struct Hole {
  std::string Name;
  std::optional<std::string> Format;
  MessageTemplates::CaptureType CaptureType{};
  int32_t Index = -1;
  int32_t Alignment = 0;
};

struct LiteralHole {
  MessageTemplates::Literal Literal;
  MessageTemplates::Hole Hole;

  // Whether the item ends in a hole (a literal-only item skips nothing of its own).
  bool HasHole() const noexcept { return Literal.Skip != 0; }
  // A positional hole with normal capture: a template starting with one is taken as a composite
  // format unless template rendering is forced.
  bool MaybePositionalTemplate() const noexcept {
    return HasHole() && Hole.Index != -1 && Hole.CaptureType == CaptureType::Normal;
  }
};

}  // namespace Inkwell::MessageTemplates
