#include "logging/layouts/CsvLayout.h"

#include <span>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Text.h"

namespace Inkwell::Layouts {

namespace {

// A layout pointer that does not own its layout: the CsvLayout is its own body, and an owning
// pointer to itself would keep it alive for ever.
std::shared_ptr<Layouts::Layout> Unowned(Layouts::Layout* layout) {
  return std::shared_ptr<Layouts::Layout>(std::shared_ptr<Layouts::Layout>(), layout);
}

void AppendReplacing(std::string& builder, std::string_view text, std::string_view from, std::string_view to) {
  std::size_t offset = 0;
  while (true) {
    const std::size_t found = text.find(from, offset);
    if (found == std::string_view::npos) break;
    builder.append(text.substr(offset, found - offset));
    builder.append(to);
    offset = found + from.size();
  }
  builder.append(text.substr(offset));
}

}  // namespace

std::string CsvListSeparator(const Platform::CultureInfo& culture) {
  if (culture.Name().empty()) return ",";
  return culture.NumberFormat().NumberDecimalSeparator() == "," ? ";" : ",";
}

CsvColumn::CsvColumn() : layout_(Layouts::Layout::Empty()) {}

CsvColumn::CsvColumn(std::string name, std::shared_ptr<Layouts::Layout> layout) : name_(std::move(name)) {
  SetLayout(std::move(layout));
}

void CsvColumn::SetLayout(std::shared_ptr<Layouts::Layout> layout) {
  layout_ = layout ? std::move(layout) : Layouts::Layout::Empty();
}

CsvLayout::CsvLayout() {
  SetLayout(Unowned(this));
  SetHeader(std::make_shared<CsvHeaderLayout>(this));
  ResolveQuoteChars();
}

void CsvLayout::SetDelimiter(CsvColumnDelimiterMode mode) {
  delimiter_ = mode;
  ResolveQuoteChars();
}

void CsvLayout::SetQuoteChar(std::string quoteChar) {
  quoteChar_ = std::move(quoteChar);
  ResolveQuoteChars();
}

void CsvLayout::SetCustomColumnDelimiter(std::string delimiter) {
  customColumnDelimiter_ = std::move(delimiter);
  ResolveQuoteChars();
}

void CsvLayout::ResolveQuoteChars() {
  switch (delimiter_) {
    case CsvColumnDelimiterMode::Auto:
      actualColumnDelimiter_ = CsvListSeparator(Platform::CultureInfo::CurrentCulture());
      break;
    case CsvColumnDelimiterMode::Comma: actualColumnDelimiter_ = ","; break;
    case CsvColumnDelimiterMode::Semicolon: actualColumnDelimiter_ = ";"; break;
    case CsvColumnDelimiterMode::Tab: actualColumnDelimiter_ = "\t"; break;
    case CsvColumnDelimiterMode::Pipe: actualColumnDelimiter_ = "|"; break;
    case CsvColumnDelimiterMode::Space: actualColumnDelimiter_ = " "; break;
    case CsvColumnDelimiterMode::Custom:
      actualColumnDelimiter_ = customColumnDelimiter_.empty() ? ";" : customColumnDelimiter_;
      break;
    default: actualColumnDelimiter_ = ";"; break;
  }
  doubleQuoteChar_ = quoteChar_ + quoteChar_;
  quotableCharacters_ = quoteChar_ + "\r\n" + actualColumnDelimiter_;
}

template <typename WriteValue>
void CsvLayout::RenderColumn(std::string& builder, CsvQuotingMode mode, bool first, WriteValue&& writeValue) const {
  if (!first) builder += actualColumnDelimiter_;
  if (mode == CsvQuotingMode::All) builder += quoteChar_;
  const std::size_t start = builder.size();
  writeValue(builder);
  if (builder.size() > start && ColumnValueRequiresQuotes(mode, std::string_view(builder).substr(start))) {
    const std::string value = builder.substr(start);
    builder.resize(start);
    if (mode != CsvQuotingMode::All) builder += quoteChar_;
    AppendReplacing(builder, value, quoteChar_, doubleQuoteChar_);
    builder += quoteChar_;
  } else if (mode == CsvQuotingMode::All) {
    builder += quoteChar_;
  }
}

void CsvLayout::InitializeLayout() {
  if (!withHeader_) SetHeader(nullptr);
  PerformObjectScanning();
  ResolveQuoteChars();
  std::vector<std::shared_ptr<Layouts::Layout>> layouts;
  layouts.reserve(columns_.size());
  for (const auto& column : columns_) layouts.push_back(column ? column->Layout() : nullptr);
  std::optional<std::vector<std::shared_ptr<Layouts::Layout>>> chosen =
      ResolveLayoutPrecalculation(std::span<const std::shared_ptr<Layouts::Layout>>(layouts));
  precalculateLayouts_.Store(chosen ? std::make_shared<const std::vector<std::shared_ptr<Layouts::Layout>>>(
                                          std::move(*chosen))
                                    : nullptr);
  for (const auto& column : columns_) {
    if (!column || column->Name().empty()) {
      throw InkwellConfigurationException("CsvLayout: Contains invalid CsvColumn with unassigned Name-property");
    }
  }
}

void CsvLayout::CloseLayout() { precalculateLayouts_.Store(nullptr); }

void CsvLayout::PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) {
  const auto chosen = precalculateLayouts_.Load();
  PrecalculateBuilderInternal(logEvent, builder, chosen.get());
}

std::optional<std::string> CsvLayout::GetFormattedMessage(const LogEventInfo& logEvent) {
  return RenderAllocateBuilder(logEvent);
}

void CsvLayout::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  bool first = true;
  for (const auto& column : columns_) {
    if (!column) continue;
    RenderColumn(builder, ModeOf(*column), first,
                 [&](std::string& target) { column->Layout()->Render(logEvent, target); });
    first = false;
  }
}

void CsvLayout::RenderHeader(std::string& builder) const {
  bool first = true;
  for (const auto& column : columns_) {
    if (!column) continue;
    RenderColumn(builder, ModeOf(*column), first, [&](std::string& target) { target += column->Name(); });
    first = false;
  }
}

bool CsvLayout::ColumnValueRequiresQuotes(CsvQuotingMode mode, std::string_view value) const {
  if (quoteChar_.empty()) return false;  // nothing to put around a value, nothing to double
  switch (mode) {
    case CsvQuotingMode::Nothing: return false;
    case CsvQuotingMode::All:
      if (Platform::DecodeUtf8At(quoteChar_, 0).length == quoteChar_.size()) {
        return value.find(quoteChar_) != std::string_view::npos;
      }
      [[fallthrough]];
    default: {
      // Any character of the quote text, CR, LF or the delimiter forces quotes.
      std::size_t offset = 0;
      while (offset < quotableCharacters_.size()) {
        const std::size_t length = Platform::DecodeUtf8At(quotableCharacters_, offset).length;
        if (value.find(std::string_view(quotableCharacters_).substr(offset, length)) != std::string_view::npos) {
          return true;
        }
        offset += length;
      }
      return false;
    }
  }
}

std::string CsvLayout::ToString() const {
  return ToStringWithNestedItems<std::shared_ptr<CsvColumn>>(
      *this, std::span<const std::shared_ptr<CsvColumn>>(columns_),
      [](const std::shared_ptr<CsvColumn>& column) { return column ? column->Name() : std::string(); });
}

void CsvLayout::CsvHeaderLayout::InitializeLayout() {
  header_.Store(nullptr);
  PerformObjectScanning();
}

std::shared_ptr<const std::string> CsvLayout::CsvHeaderLayout::HeaderText() {
  if (auto header = header_.Load()) return header;
  auto built = std::make_shared<std::string>();
  parent_->RenderHeader(*built);
  return header_.PublishIfEmpty(std::shared_ptr<const std::string>(std::move(built)));
}

std::optional<std::string> CsvLayout::CsvHeaderLayout::GetFormattedMessage(const LogEventInfo&) {
  return *HeaderText();
}

void CsvLayout::CsvHeaderLayout::RenderFormattedMessage(const LogEventInfo&, std::string& builder) {
  builder += *HeaderText();
}

}  // namespace Inkwell::Layouts
