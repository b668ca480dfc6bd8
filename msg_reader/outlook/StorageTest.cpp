/*
 * Exercises the MSG property reader Storage against compound files that MessageBuilder assembles
 * in memory, plus a file on disk and an optional corpus sample. Each test writes typed properties
 * into a root storage, opens it through OpenBuilt or Storage::Open, and checks what the accessors
 * return or raise. The checks cover typed values, decoding by byte-order mark and code page,
 * property-stream header sizes, multi-valued properties, malformed stream names, stream copies,
 * disposal and open-access modes. Child storages are read by wrapping a Cfb storage with
 * FromStorage, or with a local subclass that sets the property header size before
 * InitializeFromStorage.
 */
#include "msg_reader/outlook/Storage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "msg_reader/outlook/MapiTagMapper.h"
#include "msg_reader/outlook/Message.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "storage/RootStorage.h"
#include "testing/CorpusLocator.h"
#include "testing/ExpectedError.h"
#include "testing/FakeEnvironment.h"
#include "testing/MessageBuilder.h"
#include "testing/ScratchFolder.h"
#include "testing/ScopedTimeZone.h"

namespace {

using RivUroraz::Outlook::Storage;
using TestSupport::MessageBuilder;
using TestSupport::MsgStorageBuilder;
namespace PropType = TestSupport::PropType;

// Builds the image, opens its stream as a compound-file root and reads that root as a top-level
// message; each call yields an independent reader over a fresh image.
std::unique_ptr<Storage> OpenBuilt(const MessageBuilder& builder) {
  return Storage::Open(Cfb::RootStorage::Open(builder.Build().OpenStream()));
}

// Writes one value of each scalar type the builder offers, plus an attachment holding an embedded
// message and a named property, then reads every one of them back.
TEST(Storage, BuiltMessageReadsBack) {
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  // 0x3FFD carries the message code page, as the CodePageChain cases show; at 1252 the 8-bit value
  // of 0E1D, ending in byte 0xE9, decodes to the expected "café".
  root.SetString(0x0037, "Grüße").SetInt32(0x3FFD, 1252).SetString8(0x0E1D, {'c', 'a', 'f', 0xE9});
  root.SetInt16(0x1001, -2).SetInt32(0x0E08, 123456).SetDouble(0x1002, 2.5).SetAppTime(0x1003, 43525.5);
  root.SetBool(0x0E1B, true).SetFileTime(0x0039, 132000000000000000).SetBinary(0x1009, {1, 2, 3});
  MsgStorageBuilder& attachment = root.AddAttachment();
  attachment.SetInt32(0x3705, 5);
  MsgStorageBuilder& embedded = attachment.AddEmbeddedMessage();
  embedded.SetInt32(0x0E07, 77).SetString(0x0037, "inner");
  // AddString returns the id the named-property table assigns to "Keywords"; the value stored
  // under that id can be found by name only after SetNamedPropertyMappings.
  const uint16_t named = builder.NamedProperties().AddString("Keywords");
  root.SetString(named, "named value");

  auto message = OpenBuilt(builder);
  EXPECT_EQ(message->GetMapiPropertyString("0037"), "Grüße");
  EXPECT_EQ(message->GetMapiPropertyString("0E1D"), "café");
  EXPECT_EQ(std::get<int16_t>(message->GetMapiProperty("1001")), -2);
  EXPECT_EQ(message->GetMapiPropertyInt32("0E08"), 123456);
  EXPECT_EQ(std::get<double>(message->GetMapiProperty("1002")), 2.5);
  EXPECT_EQ(std::get<Platform::DateTime>(message->GetMapiProperty("1003")), Platform::DateTime(2019, 3, 1, 12, 0, 0));
  EXPECT_EQ(message->GetMapiPropertyBool("0E1B"), true);
  // The FILETIME comes back as an offset-carrying value whose file-time form equals the written
  // number exactly.
  EXPECT_EQ(message->GetMapiPropertyDateTimeOffset("0039")->ToFileTime(), 132000000000000000);
  EXPECT_EQ(*message->GetMapiPropertyBytes("1009"), (Platform::Bytes{1, 2, 3}));

  // The embedded message is read with its 24-byte header through the sub-storage value.
  auto attachmentReader = Storage::FromStorage(message->StorageEntries().At(TestSupport::MsgNames::Attachment(0)));
  // On an attachment, 3701 holding an embedded message yields a reference to the child Cfb storage
  // rather than bytes.
  const auto inner = std::get<std::reference_wrapper<const Cfb::Storage>>(attachmentReader->GetMapiProperty("3701"));
  // Make sets the header size before it calls InitializeFromStorage; the property stream of an
  // embedded message is read here with a 24-byte header.
  class Embedded : public Storage {
   public:
    static std::unique_ptr<Embedded> Make(const Cfb::Storage& storage) {
      std::unique_ptr<Embedded> reader(new Embedded());
      reader->SetPropertyHeaderSize(24);
      // shared_from_this needs the Cfb storage to be owned by a shared_ptr already; the reader
      // then holds a share of that ownership.
      reader->InitializeFromStorage(storage.shared_from_this());
      return reader;
    }
  };
  auto embeddedReader = Embedded::Make(inner.get());
  EXPECT_EQ(embeddedReader->GetMapiPropertyInt32("0E07"), 77);
  EXPECT_EQ(embeddedReader->GetMapiPropertyString("0037"), "inner");

  // A named property is found by its name once the mapping is set.
  auto mapper = Storage::MapiTagMapper::Create(message->StorageEntries().At(TestSupport::MsgNames::NameId));
  // GetMapping is given the id as four upper-case hex digits, the form ToHex(named, 4) produces,
  // and returns the mapping that lets the message resolve "Keywords" to that id.
  message->SetNamedPropertyMappings(mapper->GetMapping({Platform::ToHex(named, 4)}));
  EXPECT_EQ(message->GetMapiPropertyString("Keywords"), "named value");
}

// Checks which entry wins when one id is written twice. For 0C1F the stream value is read rather
// than the fixed Long. For 0E17 the LongLong entry is skipped and the Int32 is read. Typed getters
// refuse values of another type.
TEST(Storage, LookupRules) {
  MessageBuilder builder;
  builder.Root()
      .SetString(0x0C1F, "from stream")
      .SetFixed(0x0C1F, PropType::Long, 5)
      .SetFixed(0x0E17, PropType::LongLong, 99)  // unsupported in the property stream: skipped
      .SetInt32(0x0E17, 42)
      .SetInt16(0x0E18, 7)
      .SetAppTime(0x0E19, 1.0);
  auto message = OpenBuilt(builder);
  EXPECT_EQ(message->GetMapiPropertyString("0C1F"), "from stream");
  EXPECT_FALSE(message->GetMapiPropertyString("0c1f"));  // ids are exact upper-case hexadecimal
  EXPECT_EQ(message->GetMapiPropertyInt32("0E17"), 42);
  EXPECT_FALSE(message->GetMapiPropertyInt32("0E18"));  // a PT_SHORT is no Int32
  EXPECT_FALSE(message->GetMapiPropertyDateTimeOffset("0E19"));  // a PT_APPTIME has no offset
  // An id that is absent yields monostate rather than an exception.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(message->GetMapiProperty("0E1A")));
}

// For each header size the child's property stream is written after that many header bytes. A
// reader using the same size finds both entries; a reader using another size misplaces every entry
// boundary.
TEST(Storage, PropertyHeaderSizes) {
  for (int32_t header : {32, 24, 8}) {
    SCOPED_TRACE(header);
    MessageBuilder builder;
    MsgStorageBuilder& child = builder.Root().AddRawStorage("child");
    child.SetPropertyHeaderSize(header).SetInt32(0x0E08, 11).SetInt32(0x0E09, 12);
    auto root = OpenBuilt(builder);
    class Sized : public Storage {
     public:
      static std::unique_ptr<Sized> Make(std::shared_ptr<const Cfb::Storage> storage, int32_t size) {
        std::unique_ptr<Sized> reader(new Sized());
        reader->SetPropertyHeaderSize(size);
        reader->InitializeFromStorage(std::move(storage));
        return reader;
      }
    };
    auto right = Sized::Make(root->StorageEntries().At("child"), header);
    EXPECT_EQ(right->GetMapiPropertyInt32("0E08"), 11);
    EXPECT_EQ(right->GetMapiPropertyInt32("0E09"), 12);
    // Read with another header size, every entry is shifted and nothing is found.
    auto shifted = Sized::Make(root->StorageEntries().At("child"), header == 8 ? 16 : header - 8);
    EXPECT_FALSE(shifted->GetMapiPropertyInt32("0E09"));
  }
}

// Neither a stream that is too short nor an incomplete trailing entry makes the reader raise.
// Whatever does not form a whole entry is simply not found.
TEST(Storage, PropertyStreamEdges) {
  MessageBuilder builder;
  MsgStorageBuilder& shortStream = builder.Root().AddRawStorage("short");
  shortStream.SetPropertyHeaderSize(32).AppendPropertyStreamBytes(Platform::Bytes(8, 0x41));
  MsgStorageBuilder& cut = builder.Root().AddRawStorage("cut");
  cut.SetPropertyHeaderSize(32).SetInt32(0x0E08, 1);
  // The bytes follow the entry layout: type 0x0003 in the low word, then id 0x0E09 little-endian,
  // then the start of a value.
  cut.AppendPropertyStreamBytes({0x03, 0x00, 0x09, 0x0E, 0, 0, 0, 0, 5, 0});  // a 10-byte entry for 0E09
  auto root = OpenBuilt(builder);
  auto shortReader = Storage::FromStorage(root->StorageEntries().At("short"));
  // 4141 is the id that bytes of value 0x41 would form in an entry's id position, so it would be
  // found only if the 8 bytes were parsed as an entry.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(shortReader->GetMapiProperty("4141")));
  auto cutReader = Storage::FromStorage(root->StorageEntries().At("cut"));
  EXPECT_EQ(cutReader->GetMapiPropertyInt32("0E08"), 1);
  EXPECT_FALSE(cutReader->GetMapiPropertyInt32("0E09"));
}

// A FILETIME of zero, read in either zone, gives the file-time epoch in UTC with a nonzero offset,
// so the value carries the local zone's offset rather than zero.
TEST(Storage, FileTimeZeroInEveryZone) {
  for (const char* zone : {"America/New_York", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    TestSupport::ScopedTimeZone scoped(zone);
    MessageBuilder builder;
    builder.Root().SetFileTime(0x0039, 0);
    auto value = OpenBuilt(builder)->GetMapiPropertyDateTimeOffset("0039");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->UtcTicks(), Platform::DateTime::FileTimeEpochTicks);
    EXPECT_NE(value->Offset().Ticks(), 0);
  }
}

// A day count beyond the range the conversion accepts makes the read raise ArgumentException.
TEST(Storage, OleDateOutOfRangeRaises) {
  MessageBuilder builder;
  builder.Root().SetAppTime(0x0E19, 2958466.0);
  EXPECT_THROW(OpenBuilt(builder)->GetMapiProperty("0E19"), Platform::ArgumentException);
}

// Each case writes 0E1D as a stream of the given type, with code page 1252 set on the message. The
// cases show that a byte-order mark decides the decoding over both the declared type and the code
// page, that NULs are removed, and that an unpaired surrogate becomes U+FFFD.
TEST(Storage, StreamTexts) {
  struct Case {
    const char* name;
    uint16_t type;
    Platform::Bytes bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"UTF-16LE mark", PropType::Unicode, {0xFF, 0xFE, 'a', 0, 'b', 0}, "ab"},
      {"UTF-8 mark beats the code page", PropType::String8, {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, "é"},
      {"UTF-16BE mark", PropType::String8, {0xFE, 0xFF, 0, 'x'}, "x"},
      {"UTF-32LE mark", PropType::Unicode, {0xFF, 0xFE, 0, 0, 'y', 0, 0, 0}, "y"},
      {"UTF-32BE mark", PropType::String8, {0, 0, 0xFE, 0xFF, 0, 0, 0, 'z'}, "z"},
      {"NULs removed", PropType::Unicode, {'a', 0, 0, 0, 'b', 0, 0, 0}, "ab"},
      {"code page 1252", PropType::String8, {'c', 'a', 'f', 0xE9, 0}, "café"},
      {"invalid UTF-16 replaced", PropType::Unicode, {0x00, 0xD8, 'a', 0}, "\uFFFDa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBuilder builder;
    builder.Root().SetInt32(0x3FFD, 1252).SetStream(0x0E1D, c.type, c.bytes);
    EXPECT_EQ(OpenBuilt(builder)->GetMapiPropertyString("0E1D"), c.expected);
  }
}

// Resolves the message and internet code pages. With neither set, both become 65001. An internet
// page fills a missing message page. A message page that cannot be provided, such as 20000, is
// replaced by the internet page.
TEST(Storage, CodePageChain) {
  struct Case {
    std::optional<int32_t> messageCodePage;
    std::optional<int32_t> internetCodePage;
    int expectedMessage;
    int expectedInternet;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 65001, 65001},
      {std::nullopt, 1252, 1252, 1252},
      {1251, 1252, 1251, 1252},
      {20000, 1250, 1250, 1250},  // 20000 is not provided: the internet code page serves
  };
  for (const Case& c : cases) {
    MessageBuilder builder;
    if (c.messageCodePage) builder.Root().SetInt32(0x3FFD, *c.messageCodePage);
    if (c.internetCodePage) builder.Root().SetInt32(0x3FDE, *c.internetCodePage);
    auto message = OpenBuilt(builder);
    EXPECT_EQ(message->MessageCodePage()->CodePage(), c.expectedMessage);
    EXPECT_EQ(message->InternetCodePage()->CodePage(), c.expectedInternet);
  }
}

// Multi-valued 32-bit integers widen to int64_t, and string values keep "/0" as text. 8002 holds 6
// bytes, one whole 4-byte value plus 2 bytes of the next, so the read runs off the end and raises
// EndOfStreamException.
TEST(Storage, MultiValues) {
  MessageBuilder builder;
  builder.Root().SetInt32(0x3FFD, 1252);
  builder.Root().SetMultiInt32(0x8001, {1, 0, -2, 65536});
  builder.Root().SetStream(0x8002, PropType::MvLong, {1, 0, 0, 0, 2, 0});
  builder.Root().SetMultiString(0x8003, {"a", "b/0"});
  builder.Root().SetMultiValue(0x8004, PropType::MvString8, {{'c', 'a', 'f', 0xE9, 0}, {'x'}});
  auto message = OpenBuilt(builder);
  EXPECT_EQ(std::get<std::vector<int64_t>>(message->GetMapiProperty("8001")), (std::vector<int64_t>{1, 0, -2, 65536}));
  EXPECT_THROW(message->GetMapiProperty("8002"), Platform::EndOfStreamException);
  EXPECT_EQ(std::get<std::vector<std::string>>(message->GetMapiProperty("8003")), (std::vector<std::string>{"a", "b/0"}));
  EXPECT_EQ(std::get<std::vector<std::string>>(message->GetMapiProperty("8004")), (std::vector<std::string>{"café", "x"}));

  // 8-bit values that a UTF-8 internet code page cannot read are read as the locale's windows-1252.
  MessageBuilder utf8;
  // 3FDE selects UTF-8 as the internet code page and 3FF1 gives locale 1031. The lone byte 0xF6 is
  // not valid UTF-8 and falls back to windows-1252, while C3 B6 decodes as UTF-8; both give "ö".
  utf8.Root().SetInt32(0x3FDE, 65001).SetInt32(0x3FF1, 1031);
  utf8.Root().SetMultiValue(0x8004, PropType::MvString8, {{0xF6}, {0xC3, 0xB6}});
  EXPECT_EQ(std::get<std::vector<std::string>>(OpenBuilt(utf8)->GetMapiProperty("8004")),
            (std::vector<std::string>{"ö", "ö"}));
}

// Streams named with id 0E17 followed by an unsupported, missing, non-hexadecimal or unmapped type
// each raise on read. The exception's type name is compared, and its message too where one is
// given. The type 0x1234 is reported in decimal, as '4660'.
TEST(Storage, BadStreamNamesAndTypes) {
  struct Case {
    const char* entryName;
    const char* id;
    std::string expectedType;
    std::string expectedMessage;
  };
  const std::vector<Case> cases = {
      {"__substg1.0_0E170048", "0E17",
       "System.ApplicationException", "MAPI property has an unsupported type 'PT_CLSID' and can not be retrieved."},
      {"__substg1.0_0E170014", "0E17",
       "System.ApplicationException", "MAPI property has an unsupported type 'PT_I8' and can not be retrieved."},
      {"__substg1.0_0E171234", "0E17",
       "System.ApplicationException", "MAPI property has an unsupported type '4660' and can not be retrieved."},
      {"__substg1.0_0E17", "0E17", "System.FormatException", ""},
      {"__substg1.0_0E17XYZW", "0E17", "System.FormatException", ""},
      {"__substg1.0_0E17000D", "0E17", "System.Collections.Generic.KeyNotFoundException", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entryName);
    MessageBuilder builder;
    builder.Root().AddRawStream(c.entryName, {1, 2});
    auto message = OpenBuilt(builder);
    try {
      message->GetMapiProperty(c.id);
      ADD_FAILURE() << "no exception";
    } catch (const Platform::Exception& e) {
      EXPECT_EQ(e.TypeName(), c.expectedType);
      if (!c.expectedMessage.empty()) {
        EXPECT_EQ(e.Message(), c.expectedMessage);
      }
    }
  }
}

// Rewrites the name of the BBBB directory entry in the built image to AAAA, so two siblings share
// a name; opening that file raises ArgumentException.
TEST(Storage, DuplicateEntryNameRaises) {
  MessageBuilder builder;
  builder.Root().AddRawStream("AAAA", {1}).AddRawStream("BBBB", {2});
  TestSupport::CompoundFileImage image = builder.Build();
  const uint32_t id = image.layout.Find("Root Entry/BBBB").id;
  const Platform::Bytes name = TestSupport::Utf16Bytes("AAAA");
  image.SetEntryNameBytes(id, name);
  EXPECT_THROW(Storage::Open(Cfb::RootStorage::Open(image.OpenStream())), Platform::ArgumentException);
}

// GetStreamBytes copies into a new buffer on each call. GetStream returns a stream at position 0
// over the same bytes. Both return nothing for a name that does not exist.
TEST(Storage, StreamCopies) {
  MessageBuilder builder;
  Platform::Bytes big(10000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  builder.Root().SetBinary(0x3701, big);
  auto message = OpenBuilt(builder);
  const std::string name = TestSupport::MsgNames::Substg(0x3701, PropType::Binary);
  auto first = message->GetStreamBytes(name);
  auto second = message->GetStreamBytes(name);
  EXPECT_EQ(*first, big);
  EXPECT_NE(first.get(), second.get());  // a fresh buffer per call
  auto pooled = message->GetStream(name);
  ASSERT_TRUE(pooled);
  EXPECT_EQ(pooled->Position(), 0);
  EXPECT_EQ(pooled->ToArray(), big);
  pooled->Dispose();
  EXPECT_FALSE(message->GetStreamBytes("absent"));
  EXPECT_FALSE(message->GetStream("absent"));
}

// Disposing a recipient reader leaves it readable. Disposing the message twice is accepted and
// clears its root. Afterwards both the message and the recipient, which reads the message's file,
// raise ObjectDisposedException.
TEST(Storage, DisposeTwiceThenUseRaises) {
  MessageBuilder builder;
  builder.Root().SetString(0x0037, "s").AddRecipient().SetString(0x3001, "r");
  auto message = OpenBuilt(builder);
  auto recipient = Storage::FromStorage(message->StorageEntries().At(TestSupport::MsgNames::Recipient(0)));
  recipient->Dispose();  // holds no file
  EXPECT_EQ(recipient->GetMapiPropertyString("3001"), "r");
  message->Dispose();
  message->Dispose();
  EXPECT_FALSE(message->Root());
  EXPECT_THROW(message->GetMapiProperty("0037"), Platform::ObjectDisposedException);
  EXPECT_THROW(recipient->GetMapiProperty("3001"), Platform::ObjectDisposedException);
}

// Access 3 opens the file through the compound file's transacted overlay: the message loads as
// with access 1, a property stream changed through the open reader reads back changed, and after
// Dispose the file is byte for byte what it was and the overlay's temporary file is gone. Access 2
// is refused before the file is touched; other values open nothing.
TEST(Storage, OpenAccess) {
  TestSupport::ScratchFolder temporary;  // the overlay's temporary files go here
  auto environment = std::make_shared<TestSupport::FakeEnvironment>();
  environment->SetVariable("TMPDIR", temporary.Path());
  TestSupport::ScopedEnvironmentSource installed(environment);
  // Counts entries in the overlay's temporary folder: one is expected while access 3 is open, none
  // after Dispose.
  auto temporaryFiles = [&] {
    return std::distance(std::filesystem::directory_iterator(temporary.Path()), std::filesystem::directory_iterator());
  };

  TestSupport::ScratchFolder files;
  std::vector<std::pair<std::string, Platform::Bytes>> sources;
  MessageBuilder builder;
  builder.Root().SetString(0x0037, "Quarterly report").SetInt32(0x0E08, 1234);
  builder.Root().AddRecipient().SetString(0x3003, "bob@example.org");
  sources.emplace_back("built.msg", builder.Build().bytes);
  // A sample of the corpus as well; without it the rest still runs and the test then skips (or
  // fails where ../shared is required).
  std::string corpusMissing;
  // A missing corpus or sample is recorded rather than failed, so the built file's row still runs;
  // the skip is issued only at the very end.
  if (const auto corpus = TestSupport::CorpusDirectory(); !corpus) {
    corpusMissing = TestSupport::CorpusMissingMessage();
  } else if (const std::filesystem::path sample = *corpus / "msg" / "poi-quick.msg"; !std::filesystem::exists(sample)) {
    corpusMissing = "sample " + sample.string() + " is absent";
  } else {
    sources.emplace_back("corpus.msg", TestSupport::ScratchFolder::ReadFile(sample.string()));
    ASSERT_FALSE(sources.back().second.empty());
  }

  for (const auto& [name, original] : sources) {
    SCOPED_TRACE(name);
    const std::string path = files.WriteFile(name, original);
    // What access 1 reads (the file is opened unshared with 3, so one after the other).
    auto readOnly = Storage::Message::Open(path, 1);
    const std::string subject = readOnly->Subject();
    const size_t recipients = readOnly->Recipients().size();
    const size_t attachments = readOnly->Attachments().size();
    const std::optional<int32_t> size = readOnly->GetMapiPropertyInt32("0E08");
    readOnly->Dispose();

    auto message = Storage::Message::Open(path, 3);
    // The reader reports the access it was opened with.
    EXPECT_EQ(message->OpenAccess(), 3);
    ASSERT_TRUE(message->Root());
    EXPECT_EQ(temporaryFiles(), 1) << "the overlay's file while the message is open";
    EXPECT_EQ(message->Subject(), subject);
    EXPECT_EQ(message->Recipients().size(), recipients);
    EXPECT_EQ(message->Attachments().size(), attachments);
    EXPECT_EQ(message->GetMapiPropertyInt32("0E08"), size);

    // The subject's stream, rewritten longer than before through the reader's own stream.
    const std::string changed = "Changed through the overlay: " + message->Subject();
    std::string streamName;
    // The subject stream is picked by its name prefix, and its type suffix then decides which byte
    // form the new value takes.
    for (const auto& [entry, stream] : message->StreamEntries()) {
      if (entry.starts_with("__substg1.0_0037")) streamName = entry;
    }
    ASSERT_FALSE(streamName.empty());
    Platform::Bytes value;
    // For a 001F stream each byte of the text is followed by a zero byte, the UTF-16LE form of
    // ASCII text; for any other type the bytes are written as they are.
    if (streamName.ends_with("001F")) {
      for (const char c : changed) value.insert(value.end(), {static_cast<uint8_t>(c), 0});
    } else {
      value.assign(changed.begin(), changed.end());
    }
    Cfb::CfbStream& stream = *message->StreamEntries().At(streamName);
    // Truncating to zero first makes the new value replace the stream rather than overwrite its
    // start.
    stream.SetLength(0);
    stream.Write(std::span<const uint8_t>(value));
    // The rewritten stream is read back at once through the same open reader.
    EXPECT_EQ(message->GetMapiPropertyString("0037"), changed);

    message->Dispose();
    // The write stayed in the overlay: after Dispose the file matches the original bytes, and a
    // fresh access-1 reader does not see the changed subject.
    EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(path), original) << "the file changed";
    EXPECT_EQ(temporaryFiles(), 0) << "the overlay's file was left behind";
    auto reopened = Storage::Open(path, 1);
    EXPECT_NE(reopened->GetMapiPropertyString("0037"), changed);
  }

  // Access 2 raises ArgumentException naming parameter "access", leaves the file unchanged and
  // creates no temporary file.
  const std::string path = files.WriteFile("write-only.msg", sources[0].second);
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentException", TestSupport::WithParameter("Write-only access is not valid for compound files.", "access")},
      [&] { Storage::Open(path, 2); }));
  EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(path), sources[0].second);
  EXPECT_EQ(temporaryFiles(), 0);

  // Access values 0 and 4 yield a reader with no root and no streams, whose lookups return nothing
  // rather than raising.
  for (const int access : {0, 4}) {
    auto empty = Storage::Open(path, access);
    EXPECT_EQ(empty->OpenAccess(), access);
    EXPECT_FALSE(empty->Root());
    EXPECT_EQ(empty->StreamEntries().Count(), 0u);
    EXPECT_FALSE(empty->GetMapiPropertyString("0037"));
  }
  // A path that does not exist raises IOException under both read-only and overlay access.
  EXPECT_THROW(Storage::Open("/nonexistent/file.msg", 1), Platform::IOException);
  EXPECT_THROW(Storage::Open("/nonexistent/file.msg", 3), Platform::IOException);
  // Skipping comes last so the built file's checks have all run and reported first.
  if (!corpusMissing.empty()) QUILLON_SKIP_WITHOUT_SHARED() << corpusMissing << " (the corpus sample's row did not run)";
}

}  // namespace
