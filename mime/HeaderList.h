// File: mime/HeaderList.h
//
// The header fields of one message or entity in output order, duplicates allowed, with the first
// header of every name found in constant time. The list raises Changed for every change of itself
// and of the headers it holds; it subscribes to exactly the headers it holds. Changing the list
// while it is being enumerated makes the enumerator raise InvalidOperationException.
//
// Owners that edit their own list detach their Changed handler around the edit with a
// HeaderList::DetachedHandler, which reattaches it also when the edit raises.
//
// Example:
//   HeaderList headers(ParserOptions::Default()->Clone());
//   headers.Set(HeaderId::Subject, "Quarterly report");
//   headers.WriteTo(FormatOptions::Default(), stream, Platform::CancellationToken::None());
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/Header.h"
#include "mime/HeaderId.h"
#include "mime/ParserOptions.h"
#include "platform/CancellationToken.h"
#include "platform/Event.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace Missive {

enum class HeaderListChangedAction : int32_t { Added = 0, Changed = 1, Removed = 2, Cleared = 3 };

struct HeaderListChangedEventArgs {
  std::shared_ptr<Missive::Header> Header;  // null for Cleared
  HeaderListChangedAction Action = HeaderListChangedAction::Added;
};

class HeaderList {
 public:
  using ChangedHandler = std::function<void(const HeaderListChangedEventArgs&)>;

  // Enumerates the headers in order; any change of the list after the enumerator was made raises
  // InvalidOperationException at its next step or read.
  class const_iterator {
   public:
    using value_type = std::shared_ptr<Missive::Header>;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const std::shared_ptr<Missive::Header>& operator*() const;
    const std::shared_ptr<Missive::Header>* operator->() const { return &**this; }
    const_iterator& operator++();
    bool operator==(const const_iterator& other) const noexcept { return index_ == other.index_; }

   private:
    friend class HeaderList;
    const_iterator(const HeaderList* list, size_t index) noexcept
        : list_(list), index_(index), version_(list->version_) {}
    void Check() const;
    const HeaderList* list_ = nullptr;
    size_t index_ = 0;
    uint64_t version_ = 0;
  };

  // Detaches a Changed handler for its lifetime: the connection is dropped now and the handler
  // added again when the guard ends, whether or not the edit in between raised.
  class DetachedHandler {
   public:
    DetachedHandler(HeaderList& list, Platform::ScopedEventConnection& connection, ChangedHandler handler);
    ~DetachedHandler();
    DetachedHandler(const DetachedHandler&) = delete;
    DetachedHandler& operator=(const DetachedHandler&) = delete;

   private:
    HeaderList& list_;
    Platform::ScopedEventConnection& connection_;
    ChangedHandler handler_;
  };

  // ArgumentNullException ("options").
  explicit HeaderList(std::shared_ptr<ParserOptions> options);
  ~HeaderList();
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  const std::shared_ptr<ParserOptions>& DecodeOptions() const noexcept { return options_; }
  Platform::Event<const HeaderListChangedEventArgs&>& Changed() noexcept { return changed_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(entries_.size()); }
  bool IsReadOnly() const noexcept { return false; }

  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  const std::shared_ptr<Missive::Header>& operator[](int32_t index) const;
  // The value of the first header of that id or name, or nothing. ArgumentOutOfRangeException
  // ("id") for Unknown.
  std::optional<std::string> operator[](HeaderId id) const;
  std::optional<std::string> operator[](std::string_view field) const;
  // The first header of that name (ignoring case), or null.
  std::shared_ptr<Missive::Header> FirstByName(std::string_view field) const;

  // ArgumentNullException ("header").
  void Add(std::shared_ptr<Missive::Header> header);
  // ArgumentOutOfRangeException ("index") outside 0..Count, then ArgumentNullException ("header").
  void Insert(int32_t index, std::shared_ptr<Missive::Header> header);
  // Puts header in the place of the first header of its name and removes the others of that
  // name; Add when there is none. Raises (first, Removed) and (header, Added).
  // ArgumentNullException ("header").
  void Replace(std::shared_ptr<Missive::Header> header);
  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  void RemoveAt(int32_t index);
  // Removes every header of that id or name, from the end towards the start, one notice each.
  // ArgumentOutOfRangeException ("id") for Unknown.
  void RemoveAll(HeaderId id);
  void RemoveAll(std::string_view field);
  void Clear();

  // ArgumentOutOfRangeException ("id") for Unknown.
  bool Contains(HeaderId id) const;
  // Whether that very object is in the list. ArgumentNullException ("header").
  bool Contains(const std::shared_ptr<Missive::Header>& header) const { return IndexOf(header) >= 0; }
  // ArgumentNullException ("header").
  int32_t IndexOf(const std::shared_ptr<Missive::Header>& header) const;

  // The index check ("index"), then ArgumentNullException ("value"); the same object changes
  // nothing. Same name: one (new, Changed) notice; another name: (old, Removed), (new, Added).
  void Set(int32_t index, std::shared_ptr<Missive::Header> value);
  // The first header of that id or name gets the value (default format options, UTF-8); a new
  // header is added when there is none. ArgumentOutOfRangeException ("id") for Unknown; the
  // field-name checks of Header; ParseException for an unparsable Content-Type or
  // Content-Disposition (a new header is then not added).
  void Set(HeaderId id, std::string_view value);
  void Set(std::string_view field, std::string_view value);

  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, entries_.size()); }

  // WriteTo: every header (field bytes, then ':' and the raw value unless malformed) through the
  // options' new-line filter, then the blank line that ends the header block straight to stream.
  // OperationCanceledException when the token is canceled.
  void WriteTo(const FormatOptions& options, Platform::Stream& stream, const Platform::CancellationToken& token) const;

 private:
  Platform::ScopedEventConnection Subscribe(const std::shared_ptr<Missive::Header>& header);
  void Raise(std::shared_ptr<Missive::Header> header, HeaderListChangedAction action);
  // The nearest header after index whose name equals field (ignoring case), or npos.
  size_t NextOfName(std::string_view field, size_t index) const;
  void RemoveAllWhere(const std::function<bool(const Missive::Header&)>& match);

  std::shared_ptr<ParserOptions> options_;
  // Handlers reach the list through this, so one still queued in a header's raise after the list
  // is gone finds nothing.
  std::shared_ptr<HeaderList*> self_;
  std::unordered_map<std::string, std::shared_ptr<Missive::Header>, Platform::OrdinalIgnoreCaseHash,
                     Platform::OrdinalIgnoreCaseEqual>
      firstByName_;
  std::vector<std::shared_ptr<Missive::Header>> entries_;
  std::vector<Platform::ScopedEventConnection> connections_;  // one per entry of entries_
  uint64_t version_ = 0;
  Platform::Event<const HeaderListChangedEventArgs&> changed_;
};

}  // namespace Missive
