// The renderers of the exception attached to an event.
//
// ExceptionLayoutRenderer ("exception"; trait ThreadAgnostic): writes the event's exception as a
// list of parts named by Format (default "TOSTRING,DATA"), each part's text joined by Separator
// (separators stand only between parts that wrote something), then up to MaxInnerExceptionLevel
// inner exceptions (each after InnerExceptionSeparator, with InnerFormat's parts, or Format's when
// InnerFormat is unset) and, for aggregates, the further members. Part tokens, matched ignoring
// case: MESSAGE, TYPE, SHORTTYPE, TOSTRING, METHOD (also TARGETSITE), STACKTRACE, DATA, @ (the
// exception serialised by the value formatter), SOURCE, HRESULT, PROPERTIES (the readable
// properties of the exception's registered class, by name, read from its class description). The
// part lists are compiled at initialisation: an unknown token raises InkwellConfigurationException
// "Exception-LayoutRenderer assigned unknown Format: <token>" when the configuration's own log
// factory (ThrowConfigExceptions, unset: ThrowExceptions) or the exception policy asks for
// configuration errors to be thrown (Config::MustBeRethrownUnderConfiguration), and is skipped
// otherwise. Reading a member that fails writes a warning to the internal
// log and a fallback text; the other parts are still written.
//
// Setting Format or InnerFormat discards the compiled list; it is compiled again when the renderer
// next initialises (a renderer already initialised must be closed first).
//
// Separator and ExceptionDataSeparator may hold layout references: they are rendered once when set
// (without throwing) and again at initialisation, and the rendered text is used.
//
// Raw value: the top exception (the base exception with BaseException), null without one.
//
// ExceptionDataLayoutRenderer ("exceptiondata", "exception-data"; traits ThreadAgnostic,
// ThreadAgnosticImmutable): writes the data entry Item of the event's exception (its base
// exception with BaseException) with Format and Culture (invariant by default). An empty Item
// fails initialisation.
//
// Threads: options are set before the renderer is shared; rendering reads the compiled lists and
// keeps no state of its own.
//
// Example:
//   ExceptionLayoutRenderer renderer;
//   renderer.SetFormat("type,message");
//   renderer.SetMaxInnerExceptionLevel(1);
//   renderer.Render(event);   // "System.IO.IOException Disk full\nSystem.Exception Bad sector"
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/layouts/LayoutRenderer.h"
#include "platform/CultureInfo.h"
#include "platform/Enum.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Value.h"

namespace Inkwell::LayoutRenderers {

// The parts ExceptionLayoutRenderer can write for one exception.
enum class ExceptionRenderingFormat : int32_t {
  Message = 0,
  Type = 1,
  ShortType = 2,
  ToString = 3,
  Method = 4,
  StackTrace = 5,
  Data = 6,
  Serialize = 7,
  Source = 8,
  HResult = 9,
  Properties = 10,
};
PLATFORM_DECLARE_ENUM(ExceptionRenderingFormat, "Inkwell.LayoutRenderers.ExceptionRenderingFormat", Message, Type,
                      ShortType, ToString, Method, StackTrace, Data, Serialize, Source, HResult, Properties)

class ExceptionLayoutRenderer : public LayoutRenderer {
 public:
  using FormatList = std::vector<ExceptionRenderingFormat>;

  ExceptionLayoutRenderer();

  // The part token of a text (trimmed, ignoring case), or nullopt when it names no part.
  static std::optional<ExceptionRenderingFormat> ParseFormatToken(std::string_view token);

  // ---- Options ----

  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value);
  const std::string& InnerFormat() const noexcept { return innerFormat_; }
  void SetInnerFormat(std::string value);
  const std::string& Separator() const noexcept { return separator_; }
  void SetSeparator(std::string value);
  const std::string& ExceptionDataSeparator() const noexcept { return exceptionDataSeparator_; }
  void SetExceptionDataSeparator(std::string value);
  int32_t MaxInnerExceptionLevel() const noexcept { return maxInnerExceptionLevel_; }
  void SetMaxInnerExceptionLevel(int32_t value) noexcept { maxInnerExceptionLevel_ = value; }
  const std::string& InnerExceptionSeparator() const noexcept { return innerExceptionSeparator_; }
  void SetInnerExceptionSeparator(std::string value) { innerExceptionSeparator_ = std::move(value); }
  bool BaseException() const noexcept { return baseException_; }
  void SetBaseException(bool value) noexcept { baseException_ = value; }
  bool FlattenException() const noexcept { return flattenException_; }
  void SetFlattenException(bool value) noexcept { flattenException_ = value; }

  // The compiled parts of Format and of InnerFormat (empty until initialisation, and again after
  // the option text changes).
  const FormatList& Formats() const noexcept { return formats_; }
  const FormatList& InnerFormats() const noexcept { return innerFormats_; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

  // One writer per part. `exception` is never null. AppendData also receives the aggregate the
  // exception was taken from (null otherwise).
  virtual void AppendMessage(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendMethod(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendStackTrace(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendToString(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendType(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendShortType(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendSource(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendHResult(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendData(std::string& builder, const std::exception_ptr& exception,
                          const std::exception_ptr& aggregate);
  virtual void AppendSerializeObject(std::string& builder, const std::exception_ptr& exception);
  virtual void AppendProperties(std::string& builder, const std::exception_ptr& exception);

 private:
  // The event's exception, or its base exception with BaseException.
  std::exception_ptr GetTopException(const LogEventInfo& logEvent) const;
  FormatList CompileFormat(std::string_view text, std::string_view optionName) const;
  void AppendPart(ExceptionRenderingFormat part, std::string& builder, const std::exception_ptr& exception,
                  const std::exception_ptr& aggregate);
  // The parts of one exception, separated, with no separator at the end.
  void AppendException(const std::exception_ptr& exception, const FormatList& formats, std::string& builder,
                       const std::exception_ptr& aggregate);
  void AppendInnerException(const std::exception_ptr& exception, std::string& builder);
  // The inner chain of `exception` from `level`; returns the level reached.
  int32_t AppendInnerExceptionTree(const std::exception_ptr& exception, int32_t level, std::string& builder);
  void AppendAggregateException(const Platform::AggregateException& aggregate, int32_t level, std::string& builder);
  void AppendDataEntries(std::string& builder, const Platform::ExceptionData& data) const;

  std::string format_ = "TOSTRING,DATA";
  std::string innerFormat_;
  std::string separator_ = " ";
  std::string resolvedSeparator_ = " ";
  std::string exceptionDataSeparator_ = ";";
  std::string resolvedExceptionDataSeparator_ = ";";
  int32_t maxInnerExceptionLevel_ = 0;
  std::string innerExceptionSeparator_{Platform::NewLine};
  bool baseException_ = false;
  bool flattenException_ = true;
  FormatList formats_;
  FormatList innerFormats_;
};

class ExceptionDataLayoutRenderer : public LayoutRenderer {
 public:
  const std::string& Item() const noexcept { return item_; }
  void SetItem(std::string value) { item_ = std::move(value); }
  bool BaseException() const noexcept { return baseException_; }
  void SetBaseException(bool value) noexcept { baseException_ = value; }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  std::string item_;
  bool baseException_ = false;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

}  // namespace Inkwell::LayoutRenderers
