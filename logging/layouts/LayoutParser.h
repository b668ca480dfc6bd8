// LayoutParser: compiles layout text ("${longdate}|${level:uppercase=true}|${message}") into the
// flat renderer array of a SimpleLayout. Layout::FromString, SimpleLayout::Evaluate and the
// property conversion of layout-typed options (registered by RegisterLayoutConversions) use it.
//
// Syntax:
// - "${name}" is a renderer reference, "${name:option=value:option=value}" sets its options, and
//   "${name:value}" sets its default option. Names of renderers and options ignore case (and "-" in
//   renderer names). Outside references only "${" has a meaning: '\', ':' and '}' are plain text.
// - An option of layout type takes a nested layout ("${pad:padding=8:inner=${message:padding=5}}");
//   inside it "\:" and "\}" stand for ':' and '}'. Option text values decode the escapes \0 \a \b
//   \f \n \r \t \v, \uXXXX and \xXXXX (up to four hex digits, a surrogate pair of two escapes
//   combining into one character), \UXXXXXXXX (up to eight hex digits, the code point itself;
//   outside Unicode or a lone surrogate gives U+FFFD), "\\" and "\" before any other character (that
//   character). No hex digit at all gives U+0000, which the text then holds.
// - An option the renderer lacks is looked up as an ambient option: the item registry's ambient
//   factory maps it to a wrapper class ("uppercase", "padding"). Each reference keeps one wrapper
//   per wrapper class, in order of first appearance, and applies them from the last to the first,
//   so the option written first is the outermost wrapper.
// - A renderer whose class itself (not through a base) declares the AppDomainFixedOutput trait, and
//   everything it reaches, is rendered once at compile time and replaced by a literal (keeping its
//   raw value when it offers one, and its Variance when that is Run); neighbouring literals are
//   merged (dropping raw values, keeping the greatest Variance).
// - References nest at most kMaxNestingDepth deep, counted per compiling thread, also across the
//   property conversion of a default option that compiles a nested layout: a deeper reference is
//   the configuration error "Layout nested too deeply: more than 64 levels" and, when that is not
//   thrown, renders nothing (its text is skipped by counting braces).
//
// Errors are InkwellConfigurationExceptions handled under the throw policy: thrown when it is set
// true; when unset, thrown when the exception policy (Internal::ExceptionHelper::MustBeRethrown)
// says so; otherwise written to the internal log and parsing goes on (the option is skipped, a
// duplicate keeps the later value, an unknown renderer renders nothing). A failure to assign a
// converted option value follows the same policy. Text short of 128 bytes without any of '$', '\',
// ':' and '}' skips the parser and becomes one literal.
//
// Threads: the parser keeps no state between calls apart from the per-thread nesting count; the
// condition parser hook and the typed-layout constructors are tables that may change at any time.
//
// Example:
//   auto compiled = LayoutParser::CompileLayout("${level}|${message}", ConfigurationItemFactory::Default(), false);
//   SimpleLayout layout(compiled.Renderers, compiled.Text);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "logging/layouts/SimpleLayout.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"
#include "platform/Value.h"

namespace Inkwell::Config {
class ConfigurationItemFactory;
}  // namespace Inkwell::Config

namespace Inkwell::Internal {
class SimpleStringReader;
}  // namespace Inkwell::Internal

namespace Inkwell::Layouts {

class LayoutParser {
 public:
  LayoutParser() = delete;

  static constexpr int kMaxNestingDepth = 64;
  static constexpr std::size_t kQuickPathLength = 128;

  struct CompiledLayout {
    SimpleLayout::RendererList Renderers;
    // The text compilation consumed (all of it at the top level).
    std::string Text;
  };

  // Compiles `text` with the renderers and ambient options of `factory`. Empty text gives no
  // renderers. `throwConfigExceptions` is the throw policy (see the top of this file).
  static CompiledLayout CompileLayout(std::string_view text, Config::ConfigurationItemFactory& factory,
                                      std::optional<bool> throwConfigExceptions);

  // Decodes the escapes of option text values (see the top of this file).
  static std::string EscapeUnicodeStringValue(std::string_view text);

  // ---- The condition parser hook ----
  // An option whose type is a condition is parsed by Parse, which reads the condition from the
  // parser's own reader and stops before the first ':' or '}' outside quoted text. Until the
  // conditions are plugged in, Parse is empty and such an option reports "${name} cannot parse
  // ConditionExpression for property 'option='. Error: " with a not-supported failure.
  struct ConditionOptionParser {
    // Whether a property of this type takes a condition; the default recognises the class
    // "Inkwell.Conditions.ConditionExpression" and those derived from it.
    std::function<bool(const Platform::TypeInfo& type)> IsConditionType;
    std::function<Platform::Value(Internal::SimpleStringReader& reader, Config::ConfigurationItemFactory& factory)>
        Parse;
  };
  // Installs `parser` and returns the one it replaces (for tests that put it back).
  static ConditionOptionParser SetConditionOptionParser(ConditionOptionParser parser);
  static ConditionOptionParser DefaultConditionOptionParser();
  static bool IsConditionExpressionType(const Platform::TypeInfo& type);

  // ---- Typed layouts ----
  // A layout-typed option whose type is a described typed layout (DescribeTypedLayout) receives the
  // nested layout through the typed layout's one-argument constructor (CreateTypedLayout); other
  // layout-typed options receive the SimpleLayout itself. The conversion from text does the same.
  // The typed layout of `type` built from `layout`; nullopt when `type` is no described typed layout.
  static std::optional<Platform::Value> TryMakeTypedLayout(const Platform::TypeInfo& type,
                                                           std::shared_ptr<Layout> layout);
};

// Adds Layout, SimpleLayout and the typed layouts to the property conversion table
// (Config::PropertyConversionMapper), so layout-typed options set from text compile through the
// parser. Called once by the library's registration.
void RegisterLayoutConversions();

}  // namespace Inkwell::Layouts
