/*
 * Checks that IdnMapping converts names both ways and rejects bad ones with an ArgumentException
 * that carries the expected message and parameter name.
 */
#include "platform/IdnMapping.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"

namespace {

using Platform::ArgumentException;
using Platform::IdnMapping;

TEST(IdnMapping, ConvertsBothWays) {
  const IdnMapping idn;
  struct Case {
    const char* unicode;
    const char* ascii;
  } cases[] = {
      {"bücher.example", "xn--bcher-kva.example"},
      {"faß.de", "xn--fa-hia.de"},                     // non-transitional: ß stays
      {"my_host.example.com", "my_host.example.com"},  // no STD3 rules
      {"例え.テスト", "xn--r8jz45g.xn--zckzah"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unicode);
    EXPECT_EQ(idn.GetAscii(c.unicode), c.ascii);
    EXPECT_EQ(idn.GetUnicode(c.ascii), c.unicode);
  }
  // Upper case folds to lower case on the way to ASCII, so this name cannot round-trip and is
  // checked in one direction only.
  EXPECT_EQ(idn.GetAscii("Bücher.EXAMPLE"), "xn--bcher-kva.example");
}

TEST(IdnMapping, RejectedNamesRaiseArgumentException) {
  const IdnMapping idn;
  // The name is one byte over the 63-byte label limit, so ICU reports a label-too-long error.
  const std::string longLabel(64, 'a');
  // The cases are an empty label, an empty name, an over-long label, a misplaced joiner, a bidi
  // clash and bytes that are not UTF-8.
  for (const std::string& name : {std::string("a..example"), std::string(""), longLabel + ".example",
                                  std::string("a\u200Db.example"),  // joiner outside its context
                                  std::string("a\u05D0.example"),   // left-to-right and Hebrew in one label
                                  std::string("a\xFF.example")}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(idn.GetAscii(name), ArgumentException);
  }
  // GetUnicode reports its argument as "ascii", and the message carries that name after the
  // reason.
  try {
    idn.GetUnicode("xn--a.example");
    ADD_FAILURE() << "no exception";
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.Message(), "Decoded string is not a valid IDN name. (Parameter 'ascii')");
    EXPECT_EQ(e.ParamName(), "ascii");
  }
}

}  // namespace
