// CsvLayout: an event as one line of delimited values, one per column (registered layout name
// "CsvLayout"), with a header line of the column names.
//
//   Columns                list of CsvColumn (configuration elements "column"), written in order,
//                          the delimiter before all but the first; no line end is added
//   WithHeader             true: Header is a CsvHeaderLayout bound to this layout; false drops it
//                          at initialisation
//   Delimiter              Auto (see below), Comma, Semicolon, Tab, Pipe, Space, or Custom
//                          (CustomColumnDelimiter; ";" when that is empty); any other value ";"
//   Quoting                All (every value between QuoteChar, an empty one as two), Nothing
//                          (values as they are), Auto (quoted when the value holds a character of
//                          QuoteChar, CR, LF or the delimiter); a column's own Quoting wins
//   QuoteChar              "\"" by default; may be longer than one character; inside a quoted
//                          value it is doubled. An empty QuoteChar writes every value unchanged.
//
// Auto delimiter: the platform's cultures carry no list separator. The invariant culture gives
// ","; another culture ";" when its decimal separator is ",", else ",".
//
// The derived state (delimiter, doubled quote, the characters that force quoting) is computed by the
// constructor and again at every initialisation; the header text is built once per initialisation
// of the header and published atomically.
//
// The layout derives from LayoutWithHeaderAndFooter and its Layout() is this layout itself, owned
// like any other (an empty layout when the CsvLayout is not held by a shared_ptr). The header does
// not keep the layout alive: it reads the layout through a link that the layout cuts when it goes,
// and a header that outlives its layout gives the line it built before, or an empty one.
//
// Example:
//   auto csv = std::make_shared<CsvLayout>();
//   csv->AddColumn(std::make_shared<CsvColumn>("level", Layout::FromString("${level}")));
//   csv->AddColumn(std::make_shared<CsvColumn>("message", Layout::FromString("${message}")));
//   csv->Render(*event);             // Info,"say ""hi"", then go"
//   csv->Header()->Render(*event);   // level,message
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/LayoutWithHeaderAndFooter.h"
#include "platform/CultureInfo.h"
#include "platform/Enum.h"
#include "platform/Object.h"

namespace Inkwell::Layouts {

enum class CsvQuotingMode { All = 0, Nothing = 1, Auto = 2 };
PLATFORM_DECLARE_ENUM(CsvQuotingMode, "Inkwell.Layouts.CsvQuotingMode", All, Nothing, Auto)

enum class CsvColumnDelimiterMode { Auto = 0, Comma = 1, Semicolon = 2, Tab = 3, Pipe = 4, Space = 5, Custom = 6 };
PLATFORM_DECLARE_ENUM(CsvColumnDelimiterMode, "Inkwell.Layouts.CsvColumnDelimiterMode", Auto, Comma, Semicolon, Tab,
                      Pipe, Space, Custom)

// One column: its header name, its value layout and an optional quoting mode of its own.
class CsvColumn : public Platform::Object {
 public:
  CsvColumn();
  CsvColumn(std::string name, std::shared_ptr<Layouts::Layout> layout);

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Never null (null stores the shared empty layout).
  const std::shared_ptr<Layouts::Layout>& Layout() const noexcept { return layout_; }
  void SetLayout(std::shared_ptr<Layouts::Layout> layout);
  // Unset: the layout's Quoting. Reading the option unset gives Auto.
  const std::optional<CsvQuotingMode>& Quoting() const noexcept { return quoting_; }
  void SetQuoting(std::optional<CsvQuotingMode> quoting) { quoting_ = quoting; }

 private:
  std::string name_;
  std::shared_ptr<Layouts::Layout> layout_;
  std::optional<CsvQuotingMode> quoting_;
};

class CsvLayout : public LayoutWithHeaderAndFooter, public std::enable_shared_from_this<CsvLayout> {
  struct HeaderSource;

 public:
  using ColumnList = std::vector<std::shared_ptr<CsvColumn>>;

  // The header line of a CsvLayout: the column names, delimited and quoted like values.
  class CsvHeaderLayout : public Layouts::Layout {
   public:
    explicit CsvHeaderLayout(std::shared_ptr<HeaderSource> source) : source_(std::move(source)) {}
    void PrecalculateBuilder(const LogEventInfo&, std::string&) override {}

   protected:
    std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
    void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;
    void InitializeLayout() override;

   private:
    std::shared_ptr<const std::string> HeaderText();

    std::shared_ptr<HeaderSource> source_;
    Internal::PublishedPointer<const std::string> header_;
  };

  CsvLayout();
  ~CsvLayout() override;

  // This layout itself (owning); the shared empty layout when no shared_ptr holds it.
  std::shared_ptr<Layouts::Layout> Layout() const override;

  const ColumnList& Columns() const noexcept { return columns_; }
  void SetColumns(ColumnList columns) { columns_ = std::move(columns); }
  void AddColumn(std::shared_ptr<CsvColumn> column) { columns_.push_back(std::move(column)); }
  bool WithHeader() const noexcept { return withHeader_; }
  void SetWithHeader(bool value) noexcept { withHeader_ = value; }
  CsvColumnDelimiterMode Delimiter() const noexcept { return delimiter_; }
  void SetDelimiter(CsvColumnDelimiterMode mode);
  CsvQuotingMode Quoting() const noexcept { return quoting_; }
  void SetQuoting(CsvQuotingMode mode) noexcept { quoting_ = mode; }
  const std::string& QuoteChar() const noexcept { return quoteChar_; }
  void SetQuoteChar(std::string quoteChar);
  const std::string& CustomColumnDelimiter() const noexcept { return customColumnDelimiter_; }
  void SetCustomColumnDelimiter(std::string delimiter);

  // The delimiter actually written (from Delimiter and CustomColumnDelimiter).
  std::string ActualColumnDelimiter() const { return Derived()->delimiter; }

  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) override;
  // The type name, then ": " and the column names joined by "|".
  std::string ToString() const override;

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;
  void InitializeLayout() override;
  void CloseLayout() override;

 private:
  friend class CsvHeaderLayout;

  // The header's link to its layout: the layout clears it (under the mutex) when it is destroyed.
  struct HeaderSource {
    std::mutex mutex;
    const CsvLayout* layout;
  };

  // What the options give, replaced whole (renders on other threads may read it meanwhile).
  struct DerivedState {
    std::string quoteChar;
    std::string delimiter;
    std::string doubleQuoteChar;
    // The characters that force quoting under Auto: those of the quote text, CR, LF and the delimiter.
    std::string quotableCharacters;
  };

  void ResolveQuoteChars();
  std::shared_ptr<const DerivedState> Derived() const { return derived_.Load(); }
  void RenderHeader(std::string& builder) const;
  // Writes one column: the delimiter unless first, then the value `writeValue` appends, quoted as
  // the mode demands.
  template <typename WriteValue>
  static void RenderColumn(const DerivedState& state, std::string& builder, CsvQuotingMode mode, bool first,
                           WriteValue&& writeValue);
  static bool ColumnValueRequiresQuotes(const DerivedState& state, CsvQuotingMode mode, std::string_view value);
  CsvQuotingMode ModeOf(const CsvColumn& column) const noexcept { return column.Quoting().value_or(quoting_); }

  ColumnList columns_;
  bool withHeader_ = true;
  CsvColumnDelimiterMode delimiter_ = CsvColumnDelimiterMode::Auto;
  CsvQuotingMode quoting_ = CsvQuotingMode::Auto;
  std::string quoteChar_ = "\"";
  std::string customColumnDelimiter_;
  Internal::PublishedPointer<const DerivedState> derived_;
  std::shared_ptr<HeaderSource> headerSource_;
  Internal::PublishedPointer<const std::vector<std::shared_ptr<Layouts::Layout>>> precalculateLayouts_;
};

// The delimiter the Auto mode writes under `culture`.
std::string CsvListSeparator(const Platform::CultureInfo& culture);

}  // namespace Inkwell::Layouts
