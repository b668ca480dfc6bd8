/*
 * Keeps a message's headers in order and raises a Changed event on additions, removals,
 * replacements and clears, and when a member header changes. entries_ holds the headers, and
 * connections_ holds the subscription to each header's own event at the same index, so every
 * insert or erase must touch both vectors. firstByName_ maps a field name, ignoring case, to the
 * first header with that name; each mutation re-points it, and name lookups and Set by name read
 * it. version_ rises on structural changes so live iterators throw, and WriteTo streams the
 * headers followed by a blank line.
 */
#include "mime/HeaderList.h"

#include <utility>

#include "mime/io/FilteredStream.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Missive {

namespace {

// HeaderId::Unknown has no field name to look up, so the id-taking members here reject it.
void CheckId(HeaderId id) {
  if (id == HeaderId::Unknown) throw Platform::ArgumentOutOfRangeException("id");
}

// Reinterprets the characters as bytes without copying; the view lives only as long as text.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// ---- Enumeration and the detach guard -------------------------------------------------------

void HeaderList::const_iterator::Check() const {
  // An iterator records the list and its version_ when made. A later mutation bumps version_, so
  // the next dereference or increment throws, and an iterator with no list throws too.
  if (list_ == nullptr || version_ != list_->version_) {
    throw Platform::InvalidOperationException(Platform::Wordings::CollectionModified);
  }
}

const std::shared_ptr<Header>& HeaderList::const_iterator::operator*() const {
  Check();
  // An in-date iterator at or past the end throws instead of reading out of range.
  if (index_ >= list_->entries_.size()) throw Platform::InvalidOperationException();
  return list_->entries_[index_];
}

HeaderList::const_iterator& HeaderList::const_iterator::operator++() {
  Check();
  // Incrementing has no end check; only dereferencing does.
  ++index_;
  return *this;
}

// Unhooks the owner's handler for the guard's lifetime, so changes made meanwhile do not call it
// back. The destructor adds the handler again.
HeaderList::DetachedHandler::DetachedHandler(HeaderList& list, Platform::ScopedEventConnection& connection,
                                             ChangedHandler handler)
    : list_(list), connection_(connection), handler_(std::move(handler)) {
  connection_.Disconnect();
}

HeaderList::DetachedHandler::~DetachedHandler() {
  try {
    // Adding again yields a new connection, stored through the reference into the owner's slot so
    // the owner can disconnect it later as before.
    connection_ = list_.Changed().Add(handler_);
  } catch (...) {
    // Out of memory while adding the handler back: the owner stays detached rather than crash.
  }
}

// ---- The list -------------------------------------------------------------------------------

HeaderList::HeaderList(std::shared_ptr<ParserOptions> options)
    : options_(std::move(options)), self_(std::make_shared<HeaderList*>(this)) {
  // The check runs on the moved-in member; a null pointer throws.
  if (!options_) throw Platform::ArgumentNullException("options");
}

HeaderList::~HeaderList() {
  // Subscriptions go first so no header event calls into a list being destroyed. Resetting self_
  // then makes any remaining handler's lock fail, so the handler does nothing.
  connections_.clear();
  self_.reset();
}

Platform::ScopedEventConnection HeaderList::Subscribe(const std::shared_ptr<Header>& header) {
  // The handler holds only weak references, to the list through self_ and to the header, so the
  // subscription keeps neither alive.
  std::weak_ptr<HeaderList*> self = self_;
  std::weak_ptr<Header> source = header;  // weak: the header's own event holds this handler
  return header->Changed().Add([self, source] {
    auto list = self.lock();
    auto changed = source.lock();
    // The event is forwarded only while both the list and the header still exist, and it carries
    // the header that changed.
    if (list && changed) (*list)->Raise(std::move(changed), HeaderListChangedAction::Changed);
  });
}

void HeaderList::Raise(std::shared_ptr<Header> header, HeaderListChangedAction action) {
  changed_.Raise(HeaderListChangedEventArgs{std::move(header), action});
}

// Returns the next index after index whose name matches ignoring case, or npos if none. Callers
// use it to promote a new first header when the current one goes.
size_t HeaderList::NextOfName(std::string_view field, size_t index) const {
  for (size_t i = index + 1; i < entries_.size(); ++i) {
    if (Platform::EqualsOrdinalIgnoreCase(entries_[i]->FieldName(), field)) return i;
  }
  return std::string_view::npos;
}

const std::shared_ptr<Header>& HeaderList::operator[](int32_t index) const {
  // Count() is signed, so negative indices are caught here before the cast.
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  return entries_[static_cast<size_t>(index)];
}

std::optional<std::string> HeaderList::operator[](HeaderId id) const {
  CheckId(id);
  // Goes through the name, so the answer is the value of the first header with that name.
  return (*this)[HeaderIdExtensions::ToHeaderName(id)];
}

std::optional<std::string> HeaderList::operator[](std::string_view field) const {
  auto found = firstByName_.find(field);
  // No header of that name gives nullopt; otherwise the first one's value is returned, not a later
  // duplicate's.
  if (found == firstByName_.end()) return std::nullopt;
  return found->second->Value();
}

std::shared_ptr<Header> HeaderList::FirstByName(std::string_view field) const {
  auto found = firstByName_.find(field);
  return found == firstByName_.end() ? nullptr : found->second;
}

void HeaderList::Add(std::shared_ptr<Header> header) {
  if (!header) throw Platform::ArgumentNullException("header");
  // Only the first header of a name is recorded; a later duplicate leaves the entry alone.
  if (firstByName_.find(header->FieldName()) == firstByName_.end()) firstByName_.emplace(header->FieldName(), header);
  connections_.push_back(Subscribe(header));
  entries_.push_back(header);
  ++version_;
  // Raised last, once entries_, connections_, firstByName_ and version_ agree.
  Raise(std::move(header), HeaderListChangedAction::Added);
}

void HeaderList::Insert(int32_t index, std::shared_ptr<Header> header) {
  // index may equal Count(), which appends.
  if (index < 0 || index > Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!header) throw Platform::ArgumentNullException("header");
  auto found = firstByName_.find(header->FieldName());
  if (found == firstByName_.end()) {
    firstByName_.emplace(header->FieldName(), header);
  } else if (IndexOf(found->second) >= index) {
    found->second = header;
  }
  const auto at = static_cast<std::ptrdiff_t>(index);
  entries_.insert(entries_.begin() + at, header);
  // Inserting at the same position keeps connections_ parallel to entries_.
  connections_.insert(connections_.begin() + at, Subscribe(header));
  ++version_;
  Raise(std::move(header), HeaderListChangedAction::Added);
}

void HeaderList::Replace(std::shared_ptr<Header> header) {
  if (!header) throw Platform::ArgumentNullException("header");
  auto found = firstByName_.find(header->FieldName());
  // With no header of that name, Replace is a plain Add.
  if (found == firstByName_.end()) {
    Add(std::move(header));
    return;
  }
  const std::shared_ptr<Header> first = found->second;
  const auto position = static_cast<size_t>(IndexOf(first));
  // Walks from the end down to just past the first match, erasing each later header of the name.
  // Going backwards keeps the unvisited indices valid, and position stays correct because every
  // erased entry lies after it.
  for (size_t i = entries_.size(); i-- > position + 1;) {
    if (Platform::EqualsOrdinalIgnoreCase(entries_[i]->FieldName(), header->FieldName())) {
      connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // The new header takes the old first header's slot, keeping that place in the list.
  connections_[position] = Subscribe(header);
  entries_[position] = header;
  found->second = header;
  ++version_;
  // Listeners see a Removed for the old first header, then an Added for the new one.
  Raise(first, HeaderListChangedAction::Removed);
  Raise(std::move(header), HeaderListChangedAction::Added);
}

void HeaderList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  const auto at = static_cast<size_t>(index);
  const std::shared_ptr<Header> header = entries_[at];
  auto found = firstByName_.find(header->FieldName());
  // If the removed header was the first of its name, the next one of that name is promoted. The
  // search runs before the erase, so the index it finds is still valid: with Received at 1 and 4,
  // removing 1 promotes the header at 4.
  if (found != firstByName_.end() && found->second == header) {
    firstByName_.erase(found);
    const size_t next = NextOfName(header->FieldName(), at);
    if (next != std::string_view::npos) firstByName_.emplace(entries_[next]->FieldName(), entries_[next]);
  }
  // Both vectors are erased at the same index to stay parallel.
  connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(at));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  ++version_;
  Raise(header, HeaderListChangedAction::Removed);
}

void HeaderList::RemoveAllWhere(const std::function<bool(const Header&)>& match) {
  // Walks backwards so erasing does not shift the indices still to visit.
  for (size_t i = entries_.size(); i-- > 0;) {
    // The index is checked again because a match callback or an event handler may have shrunk the
    // list. firstByName_ is not touched here, so callers erase the name first.
    if (i >= entries_.size() || !match(*entries_[i])) continue;
    const std::shared_ptr<Header> header = entries_[i];
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    // Each removal bumps version_ and raises its own event.
    ++version_;
    Raise(header, HeaderListChangedAction::Removed);
  }
}

void HeaderList::RemoveAll(HeaderId id) {
  CheckId(id);
  auto found = firstByName_.find(HeaderIdExtensions::ToHeaderName(id));
  // firstByName_ has an entry for every name present, so a miss means there is nothing to remove.
  if (found == firstByName_.end()) return;
  firstByName_.erase(found);
  // Matches by KnownId rather than by the name text.
  RemoveAllWhere([id](const Header& header) { return header.KnownId() == id; });
}

void HeaderList::RemoveAll(std::string_view field) {
  auto found = firstByName_.find(field);
  if (found == firstByName_.end()) return;
  firstByName_.erase(found);
  // field is copied first, since it may view the name of a header this loop erases.
  const std::string name(field);
  RemoveAllWhere([&name](const Header& header) { return Platform::EqualsOrdinalIgnoreCase(header.FieldName(), name); });
}

void HeaderList::Clear() {
  connections_.clear();
  firstByName_.clear();
  entries_.clear();
  ++version_;
  // A Cleared event carries no header.
  Raise(nullptr, HeaderListChangedAction::Cleared);
}

bool HeaderList::Contains(HeaderId id) const {
  CheckId(id);
  // Presence is read from firstByName_ alone.
  return firstByName_.count(HeaderIdExtensions::ToHeaderName(id)) != 0;
}

// Compares object identity, not name or value, and returns the first occurrence or -1.
int32_t HeaderList::IndexOf(const std::shared_ptr<Header>& header) const {
  if (!header) throw Platform::ArgumentNullException("header");
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i] == header) return static_cast<int32_t>(i);
  }
  return -1;
}

void HeaderList::Set(int32_t index, std::shared_ptr<Header> value) {
  if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
  if (!value) throw Platform::ArgumentNullException("value");
  const auto at = static_cast<size_t>(index);
  const std::shared_ptr<Header> old = entries_[at];
  // Setting the same object again changes nothing and raises no event.
  if (old == value) return;

  connections_[at] = Subscribe(value);
  entries_[at] = value;
  ++version_;

  // With the same name, the slot keeps its place among headers of that name, so the map entry
  // follows it only if old was the first. A single Changed event is raised.
  if (Platform::EqualsOrdinalIgnoreCase(old->FieldName(), value->FieldName())) {
    auto found = firstByName_.find(old->FieldName());
    if (found != firstByName_.end() && found->second == old) found->second = value;
    Raise(std::move(value), HeaderListChangedAction::Changed);
    return;
  }

  auto oldEntry = firstByName_.find(old->FieldName());
  if (oldEntry != firstByName_.end() && oldEntry->second == old) {
    firstByName_.erase(oldEntry);
    // NextOfName searches after at, where value now stands, so the promoted header is a later one
    // with old's name.
    const size_t next = NextOfName(old->FieldName(), at);
    if (next != std::string_view::npos) firstByName_.emplace(entries_[next]->FieldName(), entries_[next]);
  }
  auto newEntry = firstByName_.find(value->FieldName());
  if (newEntry == firstByName_.end()) {
    firstByName_.emplace(value->FieldName(), value);
  } else {
    // The same object may stand at several places: compare positions, not identity.
    size_t firstPosition = 0;
    while (firstPosition < entries_.size() && entries_[firstPosition] != newEntry->second) ++firstPosition;
    // If the current first of value's name lies after at, value now precedes it and becomes first:
    // with To at 5, setting slot 2 to a To makes it first.
    if (firstPosition > at) newEntry->second = value;
  }
  Raise(old, HeaderListChangedAction::Removed);
  Raise(std::move(value), HeaderListChangedAction::Added);
}

// Updates only the first header of that name, with default options and UTF-8; later duplicates
// keep their values. With none, a new header is appended.
void HeaderList::Set(HeaderId id, std::string_view value) {
  CheckId(id);
  auto found = firstByName_.find(HeaderIdExtensions::ToHeaderName(id));
  if (found != firstByName_.end()) {
    // No structural change happens here, so version_ is not bumped and iterators stay valid.
    found->second->SetValue(FormatOptions::Default(), Platform::Encoding::UTF8(), value);
    return;
  }
  Add(std::make_shared<Header>(Platform::Encoding::UTF8(), id, value));
}

void HeaderList::Set(std::string_view field, std::string_view value) {
  auto found = firstByName_.find(field);
  if (found != firstByName_.end()) {
    found->second->SetValue(FormatOptions::Default(), Platform::Encoding::UTF8(), value);
    return;
  }
  Add(std::make_shared<Header>(Platform::Encoding::UTF8(), field, value));
}

void HeaderList::WriteTo(const FormatOptions& options, Platform::Stream& stream,
                         const Platform::CancellationToken& token) const {
  static constexpr uint8_t colon[] = {':'};
  {
    // Output goes through a FilteredStream whose newline filter rewrites line endings per options.
    // The block scope disposes of it before the blank line below is written.
    IO::FilteredStream filtered(stream);
    filtered.Add(options.CreateNewLineFilter(false));
    for (const auto& header : entries_) {
      filtered.Write(header->FieldBytes(), token);
      // A header flagged Malformed is written as its field bytes alone, with no colon or value.
      if (header->Malformed()) continue;
      filtered.Write(colon, token);
      // The value is formatted for these options; the tests show international options changing
      // how list comments are encoded.
      filtered.Write(header->GetRawValue(options), token);
    }
    filtered.Flush(token);
    filtered.Dispose();
  }
  // The blank line ending the header block uses the options' line ending directly, since it no
  // longer passes through the filter.
  const std::span<const uint8_t> blankLine = AsBytes(FormatOptions::NewLineBytes(options.LineEnding()));
  // If the caller's stream is itself a FilteredStream, the blank line goes through its cancellable
  // Write. Otherwise cancellation is checked once before the plain write.
  if (auto* filtered = dynamic_cast<IO::FilteredStream*>(&stream)) {
    filtered->Write(blankLine, token);
  } else {
    token.ThrowIfCancellationRequested();
    stream.Write(blankLine);
  }
}

}  // namespace Missive
