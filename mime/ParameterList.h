// File: mime/ParameterList.h
//
// The ordered parameters of a Content-Type or Content-Disposition value, with names unique ignoring
// case. The list raises Changed after every change of itself or of a parameter it holds, and
// BoundaryChanged first when the change concerns a parameter named "boundary". It subscribes to
// exactly the parameters it holds and drops those subscriptions on removal and when destroyed.
// Changing the list while it is being enumerated makes the enumerator raise
// InvalidOperationException.
//
// TryParse reads the parameters after the ';' of a header value, joining RFC 2231 sections in
// section order and decoding encoded sections and RFC 2047 encoded words; each parameter remembers
// how it was written (EncodingMethod, ValueCharset) so that it is written back the same way.
//
// Example:
//   ParameterList list;
//   list.Set("charset", "utf-8");
//   list["CHARSET"];  // "utf-8"
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/Parameter.h"
#include "platform/Encoding.h"
#include "platform/Event.h"
#include "platform/Text.h"

namespace Missive {

class ParserOptions;

class ParameterList {
 public:
  // Enumerates the parameters in output order; any change of the list after the enumerator was
  // made raises InvalidOperationException at its next step or read.
  class const_iterator {
   public:
    using value_type = std::shared_ptr<Parameter>;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const std::shared_ptr<Parameter>& operator*() const;
    const std::shared_ptr<Parameter>* operator->() const { return &**this; }
    const_iterator& operator++();
    bool operator==(const const_iterator& other) const noexcept { return index_ == other.index_; }

   private:
    friend class ParameterList;
    const_iterator(const ParameterList* list, size_t index) noexcept
        : list_(list), index_(index), version_(list->version_) {}
    void Check() const;
    const ParameterList* list_ = nullptr;
    size_t index_ = 0;
    uint64_t version_ = 0;
  };

  ParameterList();
  ~ParameterList();
  ParameterList(const ParameterList&) = delete;
  ParameterList& operator=(const ParameterList&) = delete;

  Platform::Event<>& Changed() noexcept { return changed_; }
  Platform::Event<>& BoundaryChanged() noexcept { return boundaryChanged_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  bool IsReadOnly() const noexcept { return false; }

  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  const std::shared_ptr<Parameter>& operator[](int32_t index) const;
  // The value of the parameter of that name (ignoring case), or nothing.
  std::optional<std::string> operator[](std::string_view name) const;

  // The parameter of that name gets the value, or a new Parameter(name, value) is added
  // (ArgumentException from its name checks).
  void Set(std::string_view name, std::string value);
  // The index check ("index"), then ArgumentNullException ("value"); the same object changes
  // nothing. ArgumentException "A parameter of that name already exists." ("value") when the new
  // name differs from the old one and is already present.
  void Set(int32_t index, std::shared_ptr<Parameter> value);

  // ArgumentNullException ("param"); ArgumentException "A parameter of that name already exists."
  // ("param") when the name is present (ignoring case).
  void Add(std::shared_ptr<Parameter> param);
  // ArgumentOutOfRangeException ("index") outside 0..Count, then as Add.
  void Insert(int32_t index, std::shared_ptr<Parameter> param);
  // ArgumentNullException ("param"); false when that object is not in the list.
  bool Remove(const std::shared_ptr<Parameter>& param);
  // False when no parameter has that name (ignoring case).
  bool Remove(std::string_view name);
  // ArgumentOutOfRangeException ("index") outside 0..Count - 1.
  void RemoveAt(int32_t index);
  void Clear();

  bool Contains(std::string_view name) const;
  // ArgumentNullException ("param").
  bool Contains(const std::shared_ptr<Parameter>& param) const { return IndexOf(param) >= 0; }
  int32_t IndexOf(const std::shared_ptr<Parameter>& param) const;

  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, items_.size()); }

  // Encode: appends every parameter with its separators and folds (see Parameter::Encode).
  void Encode(const FormatOptions& options, std::string& builder, int32_t& column,
              const std::shared_ptr<const Platform::Encoding>& charset) const;
  // WriteTo: "; " and the plain form of each parameter, in order. ToString gives that text.
  void WriteTo(std::string& builder) const;
  std::string ToString() const;

  // TryParse: the parameters of text[index, endIndex), index just after the ';' that precedes
  // them. Loose values run to the next ';' across line breaks unless the options'
  // ParameterConformance is Rigorous. With throwOnError a syntax error raises ParseException
  // ("Invalid parameter name token at offset {0}", "Incomplete parameter at offset {0}", "Invalid
  // parameter list token at offset {0}"); without it the result is false and list is null. Index is
  // left where scanning stopped.
  static bool TryParse(const ParserOptions& options, std::span<const uint8_t> text, int32_t& index, int32_t endIndex,
                       bool throwOnError, std::shared_ptr<ParameterList>& list);

 private:
  Platform::ScopedEventConnection Subscribe(Parameter& param);
  void Insert(size_t index, std::shared_ptr<Parameter> param, const char* paramName);
  void RemoveAtCore(size_t index);
  void OnParamChanged(const Parameter& param);
  void Raise(bool boundary);

  // Handlers reach the list through this, so one still queued in a parameter's raise after the
  // list is gone finds nothing.
  std::shared_ptr<ParameterList*> self_;
  std::unordered_map<std::string, std::shared_ptr<Parameter>, Platform::OrdinalIgnoreCaseHash,
                     Platform::OrdinalIgnoreCaseEqual>
      byName_;
  std::vector<std::shared_ptr<Parameter>> items_;
  std::vector<Platform::ScopedEventConnection> connections_;  // one per entry of items_
  uint64_t version_ = 0;
  Platform::Event<> boundaryChanged_;
  Platform::Event<> changed_;
};

}  // namespace Missive
