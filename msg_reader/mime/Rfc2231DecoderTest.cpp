/*
 * Table test of Rfc2231Decoder::Decode. It covers the separator rewrites, quoted semicolons,
 * continuation runs with mixed plain and encoded sections, a broken run, single encoded values,
 * and input made only of empty pieces.
 */
#include "msg_reader/mime/Rfc2231Decoder.h"

#include <gtest/gtest.h>

namespace {

using RivUroraz::Mime::Decode::Rfc2231Decoder;
using Pairs = std::vector<Rfc2231Decoder::Pair>;

TEST(Rfc2231Decoder, SplitsAndJoins) {
  struct Case {
    const char* input;
    Pairs expected;
  };
  // Simple values such as "\"x\"" keep their quotes, because only continuation runs strip them.
  // The euro case checks that bytes split between a "*0*" and a "*1*" section are decoded
  // together.
  const std::vector<Case> cases = {
      {"attachment; filename=\"a;b.pdf\"; size=12", {{"", "attachment"}, {"filename", "\"a;b.pdf\""}, {"size", "12"}}},
      {"text/plain charset=utf-8", {{"", "text/plain"}, {"charset", "utf-8"}}},
      {"a; name=\"x\" size=1", {{"", "a"}, {"name", "\"x\""}, {"size", "1"}}},
      {"a; name*0*=utf-8''a%20; name*1=b", {{"", "a"}, {"name", "a b"}}},
      {"a; name*0*=utf-8''a_b%20c.pdf", {{"", "a"}, {"name", "a_b c.pdf"}}},
      {"a; name*0*=utf-8''%E2%82; name*1*=%AC", {{"", "a"}, {"name", "\u20AC"}}},  // bytes joined across sections
      {"a; name*0=\"x\"; name*1=\"y\"; name*3=z", {{"", "a"}, {"name", "xy"}, {"name*3", "z"}}},
      {"a; title*=iso-8859-1'en'%E9t%E9%2", {{"", "a"}, {"title", "été%2"}}},
      {"a; plain*=noquote", {{"", "a"}, {"plain", "noquote"}}},
      {" ; ;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Rfc2231Decoder::Decode(c.input), c.expected);
  }
}

}  // namespace
