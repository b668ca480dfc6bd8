/*
 * Describes the text-transforming wrappers to the module, after first describing the
 * PaddingHorizontalAlignment enum. DescribeWrapper gives each wrapper a full name under
 * "Inkwell.LayoutRenderers.Wrappers.", WrapperLayoutRendererBase as its base, exactly one renderer
 * name, one ambient-property attribute per ambient name, and both AppDomainFixedOutput and
 * ThreadAgnostic. DescribeTextWrappers then chains each wrapper's options onto the builder it
 * returns. Several option names are bound to the same getter and setter, so they act as aliases.
 */
#include <initializer_list>
#include <string>
#include <string_view>

#include "logging/layouts/EncodeWrappers.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LengthWrappers.h"
#include "logging/layouts/TextWrappers.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {
namespace {

// This is the attribute name under which every ambient option name is recorded.
constexpr std::string_view kAmbientPropertyAttribute = "Inkwell.LayoutRenderers.AmbientPropertyAttribute";

// Starts the description of a text-transforming wrapper: its base, its registered renderer name,
// its ambient option names and the traits every one of them carries.
template <typename W>
Platform::ClassBuilder<W> DescribeWrapper(Platform::ModuleBuilder& module, std::string_view className,
                                          std::string_view rendererName,
                                          std::initializer_list<std::string_view> ambientNames) {
  // The prefix differs from the plain renderers: "pad" becomes
  // "Inkwell.LayoutRenderers.Wrappers.PaddingLayoutRendererWrapper".
  Platform::ClassBuilder<W> wrapper =
      module.Class<W>(std::string("Inkwell.LayoutRenderers.Wrappers.") + std::string(className));
  // Each wrapper gets exactly one renderer name, held as a single-value list.
  wrapper.template Base<LayoutRenderers::WrapperLayoutRendererBase>().Attribute(
      std::string(LayoutRenderers::kRendererNameAttribute), {Platform::Value(std::string(rendererName))});
  // Each ambient name becomes a separate attribute with the same attribute name and that one
  // value, so "pad" ends up with four such attributes. An empty list adds none.
  for (std::string_view ambient : ambientNames) {
    wrapper.Attribute(std::string(kAmbientPropertyAttribute), {Platform::Value(std::string(ambient))});
  }
  // These two traits are added to every wrapper regardless of its class, and they come after the
  // ambient attributes.
  wrapper.Attribute(std::string(LayoutTraits::AppDomainFixedOutput))
      .Attribute(std::string(LayoutTraits::ThreadAgnostic));
  return wrapper;
}

}  // namespace

void DescribeTextWrappers(Platform::ModuleBuilder& module) {
  using namespace Inkwell::LayoutRenderers::Wrappers;
  module.Enum<PaddingHorizontalAlignment>();

  // The four ambient names are the same as the four option names registered below.
  DescribeWrapper<PaddingLayoutRendererWrapper>(module, "PaddingLayoutRendererWrapper", "pad",
                                                {"Padding", "PadCharacter", "FixedLength", "AlignmentOnTruncation"})
      .Property("Padding", &PaddingLayoutRendererWrapper::Padding, &PaddingLayoutRendererWrapper::SetPadding)
      .Property("PadCharacter", &PaddingLayoutRendererWrapper::PadCharacter,
                &PaddingLayoutRendererWrapper::SetPadCharacter)
      .Property("FixedLength", &PaddingLayoutRendererWrapper::FixedLength,
                &PaddingLayoutRendererWrapper::SetFixedLength)
      .Property("AlignmentOnTruncation", &PaddingLayoutRendererWrapper::AlignmentOnTruncation,
                &PaddingLayoutRendererWrapper::SetAlignmentOnTruncation);
  // ToLower is bound to the Lowercase getter and setter, so setting either name changes the same
  // value; both names are ambient.
  DescribeWrapper<LowercaseLayoutRendererWrapper>(module, "LowercaseLayoutRendererWrapper", "lowercase",
                                                  {"Lowercase", "ToLower"})
      .Property("Lowercase", &LowercaseLayoutRendererWrapper::Lowercase, &LowercaseLayoutRendererWrapper::SetLowercase)
      .Property("ToLower", &LowercaseLayoutRendererWrapper::Lowercase, &LowercaseLayoutRendererWrapper::SetLowercase)
      .Property("Culture", &LowercaseLayoutRendererWrapper::Culture, &LowercaseLayoutRendererWrapper::SetCulture);
  // ToUpper aliases Uppercase in the same way, and Culture is an ordinary named option.
  DescribeWrapper<UppercaseLayoutRendererWrapper>(module, "UppercaseLayoutRendererWrapper", "uppercase",
                                                  {"Uppercase", "ToUpper"})
      .Property("Uppercase", &UppercaseLayoutRendererWrapper::Uppercase, &UppercaseLayoutRendererWrapper::SetUppercase)
      .Property("ToUpper", &UppercaseLayoutRendererWrapper::Uppercase, &UppercaseLayoutRendererWrapper::SetUppercase)
      .Property("Culture", &UppercaseLayoutRendererWrapper::Culture, &UppercaseLayoutRendererWrapper::SetCulture);
  // Truncate aliases Length, but only Truncate is listed as ambient.
  DescribeWrapper<LeftLayoutRendererWrapper>(module, "LeftLayoutRendererWrapper", "left", {"Truncate"})
      .Property("Length", &LeftLayoutRendererWrapper::Length, &LeftLayoutRendererWrapper::SetLength)
      .Property("Truncate", &LeftLayoutRendererWrapper::Length, &LeftLayoutRendererWrapper::SetLength);
  // right, substring, replace, rot13 and url-encode pass no ambient names.
  DescribeWrapper<RightLayoutRendererWrapper>(module, "RightLayoutRendererWrapper", "right", {})
      .Property("Length", &RightLayoutRendererWrapper::Length, &RightLayoutRendererWrapper::SetLength);
  DescribeWrapper<SubstringLayoutRendererWrapper>(module, "SubstringLayoutRendererWrapper", "substring", {})
      .Property("Start", &SubstringLayoutRendererWrapper::Start, &SubstringLayoutRendererWrapper::SetStart)
      .Property("Length", &SubstringLayoutRendererWrapper::Length, &SubstringLayoutRendererWrapper::SetLength);
  DescribeWrapper<TrimWhiteSpaceLayoutRendererWrapper>(module, "TrimWhiteSpaceLayoutRendererWrapper",
                                                       "trim-whitespace", {"TrimWhiteSpace"})
      .Property("TrimWhiteSpace", &TrimWhiteSpaceLayoutRendererWrapper::TrimWhiteSpace,
                &TrimWhiteSpaceLayoutRendererWrapper::SetTrimWhiteSpace);
  DescribeWrapper<ReplaceLayoutRendererWrapper>(module, "ReplaceLayoutRendererWrapper", "replace", {})
      .Property("SearchFor", &ReplaceLayoutRendererWrapper::SearchFor, &ReplaceLayoutRendererWrapper::SetSearchFor)
      .Property("ReplaceWith", &ReplaceLayoutRendererWrapper::ReplaceWith,
                &ReplaceLayoutRendererWrapper::SetReplaceWith)
      .Property("IgnoreCase", &ReplaceLayoutRendererWrapper::IgnoreCase, &ReplaceLayoutRendererWrapper::SetIgnoreCase)
      .Property("WholeWords", &ReplaceLayoutRendererWrapper::WholeWords,
                &ReplaceLayoutRendererWrapper::SetWholeWords);
  // ReplaceNewLines aliases Replacement and is the only ambient name here.
  DescribeWrapper<ReplaceNewLinesLayoutRendererWrapper>(module, "ReplaceNewLinesLayoutRendererWrapper",
                                                        "replace-newlines", {"ReplaceNewLines"})
      .Property("Replacement", &ReplaceNewLinesLayoutRendererWrapper::Replacement,
                &ReplaceNewLinesLayoutRendererWrapper::SetReplacement)
      .Property("ReplaceNewLines", &ReplaceNewLinesLayoutRendererWrapper::Replacement,
                &ReplaceNewLinesLayoutRendererWrapper::SetReplacement);
  // The option is named Text but is bound to the Inner getter and setter.
  DescribeWrapper<Rot13LayoutRendererWrapper>(module, "Rot13LayoutRendererWrapper", "rot13", {})
      .Property("Text", &Rot13LayoutRendererWrapper::Inner, &Rot13LayoutRendererWrapper::SetInner);
  DescribeWrapper<WrapLineLayoutRendererWrapper>(module, "WrapLineLayoutRendererWrapper", "wrapline", {"WrapLine"})
      .Property("WrapLine", &WrapLineLayoutRendererWrapper::WrapLine, &WrapLineLayoutRendererWrapper::SetWrapLine);
  // Only JsonEncode is ambient; EscapeUnicode and EscapeForwardSlash are ordinary options.
  DescribeWrapper<JsonEncodeLayoutRendererWrapper>(module, "JsonEncodeLayoutRendererWrapper", "json-encode",
                                                   {"JsonEncode"})
      .Property("JsonEncode", &JsonEncodeLayoutRendererWrapper::JsonEncode,
                &JsonEncodeLayoutRendererWrapper::SetJsonEncode)
      .Property("EscapeUnicode", &JsonEncodeLayoutRendererWrapper::EscapeUnicode,
                &JsonEncodeLayoutRendererWrapper::SetEscapeUnicode)
      .Property("EscapeForwardSlash", &JsonEncodeLayoutRendererWrapper::EscapeForwardSlash,
                &JsonEncodeLayoutRendererWrapper::SetEscapeForwardSlash);
  // Only XmlEncode is ambient; CDataEncode and XmlEncodeNewlines are ordinary options.
  DescribeWrapper<XmlEncodeLayoutRendererWrapper>(module, "XmlEncodeLayoutRendererWrapper", "xml-encode",
                                                  {"XmlEncode"})
      .Property("XmlEncode", &XmlEncodeLayoutRendererWrapper::XmlEncode, &XmlEncodeLayoutRendererWrapper::SetXmlEncode)
      .Property("CDataEncode", &XmlEncodeLayoutRendererWrapper::CDataEncode,
                &XmlEncodeLayoutRendererWrapper::SetCDataEncode)
      .Property("XmlEncodeNewlines", &XmlEncodeLayoutRendererWrapper::XmlEncodeNewlines,
                &XmlEncodeLayoutRendererWrapper::SetXmlEncodeNewlines);
  DescribeWrapper<UrlEncodeLayoutRendererWrapper>(module, "UrlEncodeLayoutRendererWrapper", "url-encode", {})
      .Property("SpaceAsPlus", &UrlEncodeLayoutRendererWrapper::SpaceAsPlus,
                &UrlEncodeLayoutRendererWrapper::SetSpaceAsPlus)
      .Property("EscapeDataRfc3986", &UrlEncodeLayoutRendererWrapper::EscapeDataRfc3986,
                &UrlEncodeLayoutRendererWrapper::SetEscapeDataRfc3986)
      .Property("EscapeDataInkwellLegacy", &UrlEncodeLayoutRendererWrapper::EscapeDataInkwellLegacy,
                &UrlEncodeLayoutRendererWrapper::SetEscapeDataInkwellLegacy);
  // FSNormalize is both the ambient name and the single option.
  DescribeWrapper<FileSystemNormalizeLayoutRendererWrapper>(module, "FileSystemNormalizeLayoutRendererWrapper",
                                                            "filesystem-normalize", {"FSNormalize"})
      .Property("FSNormalize", &FileSystemNormalizeLayoutRendererWrapper::FSNormalize,
                &FileSystemNormalizeLayoutRendererWrapper::SetFSNormalize);
}

}  // namespace Inkwell::Layouts
