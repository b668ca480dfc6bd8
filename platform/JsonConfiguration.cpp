/*
 * Reads JSON settings into ConfigurationData by driving nlohmann's SAX parser with a Flattener,
 * which writes one entry per scalar and per empty container under a colon-joined key. Read first
 * scans the text for invalid UTF-8, so it can report a line and column, and then parses with
 * comments skipped and nothing allowed after the root. Parse and Load both go through Read and
 * turn a non-empty reason into FormatException. Load reads the whole file through FileStream and
 * reports a missing file or folder as FileNotFoundException naming the full path.
 */
#include "platform/JsonConfiguration.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Format.h"
#include "platform/Wordings.h"

namespace Platform::JsonConfiguration {

namespace {

using Json = nlohmann::json;

// Turns the parser's events into flat keys. The current key is one string that grows and shrinks
// with the nesting, so no level copies its parent's path.
class Flattener {
 public:
  explicit Flattener(ConfigurationData& data) : data_(data) {}

  // Holds the reason set by the last Fail; it is only meaningful after sax_parse has returned
  // false.
  const std::string& Error() const noexcept { return error_; }

  // Each scalar event passes its kind, which only the top-level error message uses, along with its
  // text or no value.
  bool null() { return Scalar("Null", std::nullopt); }
  bool boolean(bool value) { return Scalar(value ? "True" : "False", value ? "True" : "False"); }
  // The integer is written as decimal, so "-0" parsed as an integer gives "0".
  bool number_integer(Json::number_integer_t value) { return Scalar("Number", std::to_string(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Scalar("Number", std::to_string(value)); }
  // The literal text is used instead of the double, so "1.50" and "1e3" keep their spelling.
  bool number_float(Json::number_float_t, const Json::string_t& text) { return Scalar("Number", text); }
  bool string(Json::string_t& value) { return Scalar("String", std::move(value)); }
  bool binary(Json::binary_t&) { return Fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return Open(false); }
  bool start_array(std::size_t) { return Open(true); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  // path_ is cut back to the container's own key before the name is appended, so each sibling
  // replaces the previous one. Example: in {"A":{"B":1,"C":2}} the inner frame has pathLength 1,
  // so "A:B" is cut to "A" and becomes "A:C". Keys of the root object take no ':' before them.
  bool key(Json::string_t& name) {
    Frame& frame = frames_.back();
    path_.resize(frame.pathLength);
    if (frames_.size() > 1) path_ += ':';
    path_ += name;
    frame.empty = false;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." loses its tag; the
    // other kinds (a number beyond a double) carry no position of their own.
    std::string_view text = error.what();
    if (std::size_t tag = text.find("] "); text.starts_with("[json.exception.") && tag != std::string_view::npos) {
      text.remove_prefix(tag + 2);
    }
    std::string reason = ToValidUtf8(text);
    if (dynamic_cast<const nlohmann::detail::parse_error*>(&error) == nullptr) {
      // Example: {"a": 1e400} gets " at byte 11" appended.
      reason += " at byte " + std::to_string(position);
    }
    return Fail(std::move(reason));
  }

 private:
  // One open container. pathLength is where path_ is cut back to for each member. empty stays true
  // until a key or element arrives, which tells Close whether to record the container itself.
  // nextIndex numbers the array elements.
  struct Frame {
    std::size_t pathLength;  // the key of the container itself
    bool isArray;
    bool empty = true;
    std::size_t nextIndex = 0;
  };

  // Returning false makes sax_parse stop and return false, and Read then hands back error_.
  bool Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  // Points path_ at the next element of an array; an object's element has its key already.
  void EnterElement() {
    Frame& frame = frames_.back();
    frame.empty = false;
    if (!frame.isArray) return;
    // Example: in {"D":[10,true]} the array frame has pathLength 1, so the elements give "D:0" and
    // then, after cutting back to "D", "D:1".
    path_.resize(frame.pathLength);
    path_ += ':';
    path_ += std::to_string(frame.nextIndex++);
  }

  bool Add(std::optional<std::string> value) {
    // The map ignores case, so "a" followed by "A", or a literal "A:B" key after a nested a/b,
    // fails here, and the message names the second spelling.
    if (data_.ContainsKey(path_)) return Fail(Format(Wordings::JsonDuplicateKey, path_));
    std::optional<std::string>& slot = data_.Set(path_, std::nullopt);
    if (value) slot.emplace(std::move(*value));
    return true;
  }

  bool Scalar(const char* kind, std::optional<std::string> value) {
    // Having no open frame means this scalar is the root, which must be an object; kind names what
    // was found, such as "String".
    if (frames_.empty()) return Fail(Format(Wordings::JsonTopLevelNotObject, kind));
    EnterElement();
    return Add(std::move(value));
  }

  bool Open(bool isArray) {
    if (frames_.empty()) {
      if (isArray) return Fail(Format(Wordings::JsonTopLevelNotObject, "Array"));
    } else {
      // Depth counts frames, with the root as 1. Under the root, 63 nested arrays make 64 frames
      // and pass, while a 64th is refused.
      if (frames_.size() >= static_cast<std::size_t>(MaxDepth)) return Fail(Format(Wordings::JsonTooDeep, MaxDepth));
      EnterElement();
    }
    // The recorded length is path_ as it stands, which is the container's own key.
    frames_.push_back(Frame{path_.size(), isArray});
    return true;
  }

  bool Close() {
    Frame frame = frames_.back();
    frames_.pop_back();
    // Only a non-root container that got no member becomes an entry, with no value. The root {}
    // gives an empty map.
    if (frames_.empty() || !frame.empty) return true;
    path_.resize(frame.pathLength);
    return Add(std::nullopt);
  }

  ConfigurationData& data_;
  std::string path_;
  std::vector<Frame> frames_;
  std::string error_;
};

// The reason the text cannot be read, or "" when it is a valid settings object.
std::string Read(std::string_view text, ConfigurationData& data) {
  for (Utf8CodePoint c : CodePoints(text)) {
    if (c.valid) continue;
    const std::string_view before = text.substr(0, c.offset);
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = lineStart == std::string_view::npos ? c.offset + 1 : c.offset - lineStart;
    const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    return Format(Wordings::JsonInvalidUtf8, static_cast<uint64_t>(line), static_cast<uint64_t>(column));
  }
  Flattener flattener(data);
  // The first true rejects text after the root value; the second true skips comments.
  if (Json::sax_parse(text.begin(), text.end(), &flattener, Json::input_format_t::json, true, true)) return {};
  return flattener.Error();
}

Bytes ReadAll(FileStream& stream) {
  Bytes bytes;
  uint8_t buffer[16 * 1024];
  for (;;) {
    int32_t count = stream.Read(MutableByteSpan(buffer, sizeof buffer));
    // A read of zero or fewer bytes ends the file.
    if (count <= 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
}

}  // namespace

ConfigurationData Parse(std::string_view text) {
  ConfigurationData data;
  std::string reason = Read(text, data);
  if (!reason.empty()) throw FormatException(Format(Wordings::JsonParseFailed, reason));
  return data;
}

ConfigurationData Load(std::string_view folder, std::string_view fileName) {
  // A rooted fileName replaces folder under std::filesystem::path's operator/.
  const std::string path = (std::filesystem::path(folder) / std::filesystem::path(fileName)).string();
  Bytes bytes;
  std::string fullPath = path;
  try {
    FileStream stream(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite);
    // The stream's own name replaces the joined path once the file is open; the parse error quotes
    // it.
    fullPath = stream.Name();
    bytes = ReadAll(stream);
    stream.Dispose();
  } catch (const FileNotFoundException& e) {
    throw FileNotFoundException(Format(Wordings::JsonFileNotFound, fileName, e.FileName()), e.FileName());
  } catch (const DirectoryNotFoundException&) {
    // This exception carries no file name, so the full path is built here from the joined path.
    const std::string full = std::filesystem::absolute(path).lexically_normal().string();
    throw FileNotFoundException(Format(Wordings::JsonFileNotFound, fileName, full), full);
  }
  ConfigurationData data;
  std::string reason = Read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), data);
  if (!reason.empty()) throw FormatException(Format(Wordings::JsonFileParseFailed, fullPath, reason));
  return data;
}

}  // namespace Platform::JsonConfiguration
