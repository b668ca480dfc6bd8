#include "msg_reader/mime/EncodedWord.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

using RivUroraz::Mime::Decode::EncodedWord;

TEST(EncodedWord, Decodes) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"=?utf-8?B?w6k=?=", "é"},
      {"=?ISO-8859-1?Q?caf=E9?= ok", "café ok"},
      {"a = b", "a  b"},                                       // a lone "=" outside any word goes
      {"=?utf-8?q?a?=   =?utf-8?q?b?=", "ab"},                // white space between words goes
      {"=?utf-8?B?4oI=?= =?utf-8?B?rA==?=", "\u20AC"},        // one character split over two words
      {"=?utf-8?Q?=E2=82?==?utf-8?Q?=AC?=", "\u20AC"},
      {"=?iso-8859-1?Q?=E9?= =?utf-8?Q?=C3=A9?=", "éé"},      // other charset: decoded apart
      {"=?x-unknown-charset?Q?abc?=", "abc"},                 // unknown charset: UTF-8
      {"Re: =?windows-1252?Q?=80?= x", "Re: \u20AC x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(EncodedWord::Decode(c.input), c.expected);
  }
}

TEST(EncodedWord, UnknownEncodingLetterRaises) {
  EXPECT_THROW(EncodedWord::Decode("=?utf-8?X?abc?="), Platform::ArgumentException);
}

}  // namespace
