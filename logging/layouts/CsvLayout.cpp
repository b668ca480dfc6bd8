/*
 * Turns an event into one delimited line, each column's rendered value quoted as its mode
 * requires, and builds the header line from the column names the same way. Every option setter,
 * the constructor and initialisation recompute a DerivedState (delimiter, quote text, doubled
 * quote, quote-forcing characters) and publish it whole, so a render works on one snapshot.
 * RenderColumn appends a value, checks it, and rewrites it in place with quotes and doubled quote
 * text when needed. The header layout reaches its CsvLayout only through a shared HeaderSource
 * whose pointer the destructor clears under its mutex; the header caches its line until its next
 * initialisation.
 */
#include "logging/layouts/CsvLayout.h"

#include <span>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Text.h"

namespace Inkwell::Layouts {

namespace {

// Copies `text`, replacing each non-overlapping `from`, left to right; `a"b` with `"` to `""`
// gives `a""b`. The only caller gets here only when the quote text is nonempty.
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

// An empty culture name is the invariant culture; de-DE, with decimal separator ",", gives ";",
// and en-US gives ",".
std::string CsvListSeparator(const Platform::CultureInfo& culture) {
  if (culture.Name().empty()) return ",";
  return culture.NumberFormat().NumberDecimalSeparator() == "," ? ";" : ",";
}

// A default column holds the shared empty layout, keeping Layout() non-null.
CsvColumn::CsvColumn() : layout_(Layouts::Layout::Empty()) {}

CsvColumn::CsvColumn(std::string name, std::shared_ptr<Layouts::Layout> layout) : name_(std::move(name)) {
  SetLayout(std::move(layout));
}

void CsvColumn::SetLayout(std::shared_ptr<Layouts::Layout> layout) {
  // Null is replaced by the shared empty layout, so renders can call Layout() without checking.
  layout_ = layout ? std::move(layout) : Layouts::Layout::Empty();
}

// The link is set before the header is created; deriving the state here lets ActualColumnDelimiter
// answer before any initialisation.
CsvLayout::CsvLayout() : headerSource_(std::make_shared<HeaderSource>()) {
  headerSource_->layout = this;
  SetHeader(std::make_shared<CsvHeaderLayout>(headerSource_));
  ResolveQuoteChars();
}

CsvLayout::~CsvLayout() {
  // Taking the lock waits for a header line being built to finish; after it the header sees null
  // and builds an empty line.
  const std::lock_guard<std::mutex> lock(headerSource_->mutex);
  headerSource_->layout = nullptr;
}

std::shared_ptr<Layouts::Layout> CsvLayout::Layout() const {
  // The body is this layout: handed out owning it, never as a pointer that owns nothing. No member
  // holds it, or the layout would own itself.
  if (auto self = std::const_pointer_cast<CsvLayout>(weak_from_this().lock())) return self;
  return Layouts::Layout::Empty();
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

// A fresh object is built and published, never edited in place, so renders still holding the
// previous snapshot see a consistent set; Auto reads the current culture at each call.
void CsvLayout::ResolveQuoteChars() {
  auto state = std::make_shared<DerivedState>();
  switch (delimiter_) {
    case CsvColumnDelimiterMode::Auto:
      state->delimiter = CsvListSeparator(Platform::CultureInfo::CurrentCulture());
      break;
    case CsvColumnDelimiterMode::Comma: state->delimiter = ","; break;
    case CsvColumnDelimiterMode::Semicolon: state->delimiter = ";"; break;
    case CsvColumnDelimiterMode::Tab: state->delimiter = "\t"; break;
    case CsvColumnDelimiterMode::Pipe: state->delimiter = "|"; break;
    case CsvColumnDelimiterMode::Space: state->delimiter = " "; break;
    case CsvColumnDelimiterMode::Custom:
      // An empty custom delimiter falls back to ";".
      state->delimiter = customColumnDelimiter_.empty() ? ";" : customColumnDelimiter_;
      break;
    default: state->delimiter = ";"; break;
  }
  state->quoteChar = quoteChar_;
  // The whole quote text is doubled: "'~" becomes "'~'~".
  state->doubleQuoteChar = quoteChar_ + quoteChar_;
  // With the default quote and a comma delimiter this holds `"`, CR, LF and `,`.
  state->quotableCharacters = quoteChar_ + "\r\n" + state->delimiter;
  derived_.Store(std::move(state));
}

template <typename WriteValue>
void CsvLayout::RenderColumn(const DerivedState& state, std::string& builder, CsvQuotingMode mode, bool first,
                             WriteValue&& writeValue) {
  // `first` is false after the first written column, so the delimiter goes between values only.
  if (!first) builder += state.delimiter;
  // Under All the opening quote goes in before the value, so the value begins after it.
  if (mode == CsvQuotingMode::All) builder += state.quoteChar;
  const std::size_t start = builder.size();
  writeValue(builder);
  // An empty value is never rewritten; under All it still gets its closing quote below, giving two
  // quote texts.
  if (builder.size() > start && ColumnValueRequiresQuotes(state, mode, std::string_view(builder).substr(start))) {
    // The value is copied out and cut off, then written again with each quote text doubled; under
    // All the opening quote is already present.
    const std::string value = builder.substr(start);
    builder.resize(start);
    if (mode != CsvQuotingMode::All) builder += state.quoteChar;
    // `say "hi"` becomes `"say ""hi"""`.
    AppendReplacing(builder, value, state.quoteChar, state.doubleQuoteChar);
    builder += state.quoteChar;
  } else if (mode == CsvQuotingMode::All) {
    builder += state.quoteChar;
  }
}

void CsvLayout::InitializeLayout() {
  // Without a header wanted, the header layout is dropped before anything else is set up.
  if (!withHeader_) SetHeader(nullptr);
  PerformObjectScanning();
  ResolveQuoteChars();
  std::vector<std::shared_ptr<Layouts::Layout>> layouts;
  layouts.reserve(columns_.size());
  // A null column contributes a null entry, keeping the list aligned with the columns.
  for (const auto& column : columns_) layouts.push_back(column ? column->Layout() : nullptr);
  std::optional<std::vector<std::shared_ptr<Layouts::Layout>>> chosen =
      ResolveLayoutPrecalculation(std::span<const std::shared_ptr<Layouts::Layout>>(layouts));
  // No precalculation choice stores null, which PrecalculateBuilder passes on as a null list.
  precalculateLayouts_.Store(chosen ? std::make_shared<const std::vector<std::shared_ptr<Layouts::Layout>>>(
                                          std::move(*chosen))
                                    : nullptr);
  // Names are checked after the derived state and precalculation list are already replaced, so a
  // failed initialisation leaves those updated.
  for (const auto& column : columns_) {
    if (!column || column->Name().empty()) {
      throw InkwellConfigurationException("CsvLayout: Contains invalid CsvColumn with unassigned Name-property");
    }
  }
}

// Dropping the list stops PrecalculateBuilder from using the column layouts after close.
void CsvLayout::CloseLayout() { precalculateLayouts_.Store(nullptr); }

void CsvLayout::PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) {
  // The loaded pointer keeps the list alive for the call even if CloseLayout clears it meanwhile.
  const auto chosen = precalculateLayouts_.Load();
  PrecalculateBuilderInternal(logEvent, builder, chosen.get());
}

std::optional<std::string> CsvLayout::GetFormattedMessage(const LogEventInfo& logEvent) {
  return RenderAllocateBuilder(logEvent);
}

void CsvLayout::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  // One snapshot per line, so a setter on another thread cannot mix two delimiters within a line.
  const std::shared_ptr<const DerivedState> state = Derived();
  bool first = true;
  for (const auto& column : columns_) {
    // Null columns are skipped and do not count as the first, so no leading delimiter appears.
    if (!column) continue;
    RenderColumn(*state, builder, ModeOf(*column), first,
                 [&](std::string& target) { column->Layout()->Render(logEvent, target); });
    first = false;
  }
}

void CsvLayout::RenderHeader(std::string& builder) const {
  const std::shared_ptr<const DerivedState> state = Derived();
  bool first = true;
  for (const auto& column : columns_) {
    if (!column) continue;
    // Names pass the same quoting as values: under Auto a name holding the delimiter gets quoted.
    RenderColumn(*state, builder, ModeOf(*column), first, [&](std::string& target) { target += column->Name(); });
    first = false;
  }
}

bool CsvLayout::ColumnValueRequiresQuotes(const DerivedState& state, CsvQuotingMode mode, std::string_view value) {
  const std::string& quoteChar = state.quoteChar;
  const std::string& quotable = state.quotableCharacters;
  if (quoteChar.empty()) return false;  // nothing to put around a value, nothing to double
  switch (mode) {
    case CsvQuotingMode::Nothing: return false;
    case CsvQuotingMode::All:
      // Under All the value is already inside quotes, so for a single-character quote only its
      // presence calls for the rewrite that doubles it; a longer quote text takes the
      // per-character check below.
      if (Platform::DecodeUtf8At(quoteChar, 0).length == quoteChar.size()) {
        return value.find(quoteChar) != std::string_view::npos;
      }
      [[fallthrough]];
    default: {
      // Any character of the quote text, CR, LF or the delimiter forces quotes.
      std::size_t offset = 0;
      // Steps through the quotable text one UTF-8 character at a time and searches the value for
      // each; with "'~", the `'` in "it's ~x" forces quoting.
      while (offset < quotable.size()) {
        const std::size_t length = Platform::DecodeUtf8At(quotable, offset).length;
        if (value.find(std::string_view(quotable).substr(offset, length)) != std::string_view::npos) {
          return true;
        }
        offset += length;
      }
      return false;
    }
  }
}

std::string CsvLayout::ToString() const {
  // A null column adds an empty name to the list.
  return ToStringWithNestedItems<std::shared_ptr<CsvColumn>>(
      *this, std::span<const std::shared_ptr<CsvColumn>>(columns_),
      [](const std::shared_ptr<CsvColumn>& column) { return column ? column->Name() : std::string(); });
}

void CsvLayout::CsvHeaderLayout::InitializeLayout() {
  // Clearing the cache makes the next render build the line from the current column names.
  header_.Store(nullptr);
  PerformObjectScanning();
}

std::shared_ptr<const std::string> CsvLayout::CsvHeaderLayout::HeaderText() {
  // A cached line is returned even after the layout has gone.
  if (auto header = header_.Load()) return header;
  auto built = std::make_shared<std::string>();
  {
    // The layout cannot go while the line is built; once it has gone the line stays empty.
    const std::lock_guard<std::mutex> lock(source_->mutex);
    // Once the layout has gone the line stays empty.
    if (source_->layout != nullptr) source_->layout->RenderHeader(*built);
  }
  // The built line is published only if none is stored yet.
  return header_.PublishIfEmpty(std::shared_ptr<const std::string>(std::move(built)));
}

std::optional<std::string> CsvLayout::CsvHeaderLayout::GetFormattedMessage(const LogEventInfo&) {
  return *HeaderText();
}

void CsvLayout::CsvHeaderLayout::RenderFormattedMessage(const LogEventInfo&, std::string& builder) {
  builder += *HeaderText();
}

}  // namespace Inkwell::Layouts
