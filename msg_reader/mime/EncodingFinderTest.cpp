/*
 * Checks how EncodingFinder maps charset names to code pages and what it throws on bad names. It
 * also covers added mappings, the fallback decoder and Reset. The finder's state is static, so the
 * second test clears the fallback and resets before it ends, and later lookups see the defaults
 * again.
 */
#include "msg_reader/mime/EncodingFinder.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

using RivUroraz::Mime::Decode::EncodingFinder;

TEST(EncodingFinder, NamesAndNumbers) {
  struct Case {
    const char* name;
    int codePage;
  };
  // Unknown names and the out-of-range "windows-99999" are expected to come back as UTF-8 (65001)
  // rather than throw.
  const Case cases[] = {{"utf8", 65001},        {"BINARY", 20127}, {"iso-8859-1", 28591}, {"windows-1252", 1252},
                        {"cp1251", 1251},       {"CP-1250", 1250}, {"no-such-charset", 65001},
                        {"windows-99999", 65001}};  // out of range: an argument error, so UTF-8
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodingFinder::FindEncoding(c.name)->CodePage(), c.codePage);
  }
  // These two names are expected to throw instead of falling back: a number the platform does not
  // support, and a "cp" prefix with no number after it.
  EXPECT_THROW(EncodingFinder::FindEncoding("windows-20000"), Platform::NotSupportedException);
  EXPECT_THROW(EncodingFinder::FindEncoding("cpx"), Platform::FormatException);
}

TEST(EncodingFinder, MappingsAndFallback) {
  // Lookup ignores case, so "MY-CHARSET" finds the mapping added as "my-charset".
  EncodingFinder::AddMapping("my-charset", Platform::Encoding::Latin1());
  EXPECT_EQ(EncodingFinder::FindEncoding("MY-CHARSET")->CodePage(), 28591);
  EncodingFinder::SetFallbackDecoder([](const std::string& name) -> EncodingFinder::EncodingPtr {
    return name == "odd" ? Platform::Encoding::Unicode() : nullptr;
  });
  EXPECT_EQ(EncodingFinder::FindEncoding("odd")->CodePage(), 1200);
  // While a fallback is set, a name it rejects (nullptr) throws ArgumentException instead of
  // giving UTF-8 as in the first test.
  EXPECT_THROW(EncodingFinder::FindEncoding("other"), Platform::ArgumentException);
  EncodingFinder::SetFallbackDecoder(nullptr);
  EncodingFinder::Reset();
  // After Reset the added mapping is gone, so the name is unknown again and gives UTF-8.
  EXPECT_EQ(EncodingFinder::FindEncoding("my-charset")->CodePage(), 65001);
}

}  // namespace
