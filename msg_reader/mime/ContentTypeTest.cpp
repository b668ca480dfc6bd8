/*
 * Tests ContentType's lenient grammar and how it writes values back. Also covers
 * ContentDisposition's defaults, case handling and output, and MailAddress's acceptance rules and
 * its split into user, host and display name.
 */
#include "msg_reader/mime/ContentType.h"

#include <gtest/gtest.h>

#include "msg_reader/mime/ContentDisposition.h"
#include "msg_reader/mime/MailAddress.h"
#include "platform/Exception.h"

namespace {

using RivUroraz::Mime::ContentDisposition;
using RivUroraz::Mime::ContentType;
using RivUroraz::Mime::MailAddress;

TEST(ContentType, Grammar) {
  // White space around ";" and "=", a quoted value with escaped quotes and a trailing ";" are all
  // accepted.
  const ContentType type("text/plain ; Charset = \"utf-8\" ; name=\"a \\\"b\\\".txt\";");
  EXPECT_EQ(type.MediaType(), "text/plain");
  EXPECT_EQ(type.CharSet(), "utf-8");
  EXPECT_EQ(type.Name(), "a \"b\".txt");
  // The parameter name keeps its written case, "Charset". "utf-8" loses its quotes because it is a
  // token, while the name with a blank and quotes is quoted and escaped again.
  EXPECT_EQ(type.ToString(), "text/plain; Charset=utf-8; name=\"a \\\"b\\\".txt\"");
  for (const char* bad : {"text", "text/", "/plain", "te xt/plain", "text/plain; novalue", "text/plain; a=\"open"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ContentType{bad}, Platform::FormatException);
  }
  ContentType other;
  EXPECT_EQ(other.MediaType(), "application/octet-stream");
  EXPECT_THROW(other.SetMediaType("a/b/c"), Platform::FormatException);
  // Confirms the refused "a/b/c" left the previous media type in place.
  EXPECT_EQ(other.MediaType(), "application/octet-stream");
  other.SetMediaType(" application/vnd.ms-outlook ");
  EXPECT_EQ(other.MediaType(), "application/vnd.ms-outlook");
}

TEST(ContentDisposition, Records) {
  ContentDisposition disposition;
  EXPECT_EQ(disposition.DispositionType(), "attachment");
  EXPECT_FALSE(disposition.Inline());
  EXPECT_THROW(disposition.SetDispositionType(""), Platform::ArgumentException);
  disposition.SetDispositionType("INLINE");
  EXPECT_TRUE(disposition.Inline());
  disposition.SetFileName("a b.pdf");
  disposition.SetSize(3);
  // The type keeps its case, and the file name is quoted because it holds a blank.
  EXPECT_EQ(disposition.ToString(), "INLINE; filename=\"a b.pdf\"; size=3");
  // Parameter lookup ignores the case of the name.
  EXPECT_EQ(ContentDisposition("inline; x=1").Parameter("X"), "1");
}

TEST(MailAddress, Grammar) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"ada@example.org", true},       {" a.b+c@sub.example.org ", true}, {"\"a b\"@example.org", true},
      {"ada@[10.0.0.1]", true},        {"ädä@exämple.org", true},         {"user@host", true},
      {"ada", false},                  {"@example.org", false},          {"ada@", false},
      {"a..b@example.org", false},     {".a@example.org", false},        {"a b@example.org", false},
      {"ada@exa mple.org", false},     {"\"a\"b\"@x.org", false},        {"ada@[1.2]3]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // TryCreate signals refusal by an empty result, while Create raises FormatException.
    EXPECT_EQ(MailAddress::TryCreate(c.text).has_value(), c.accepted);
  }
  const MailAddress address = MailAddress::Create("ada@example.org", " \"Ada L.\" ");
  EXPECT_EQ(address.User(), "ada");
  EXPECT_EQ(address.Host(), "example.org");
  EXPECT_EQ(address.DisplayName(), "Ada L.");
  // The display name is trimmed and unquoted when set, then quoted again by ToString.
  EXPECT_EQ(address.ToString(), "\"Ada L.\" <ada@example.org>");
  EXPECT_THROW(MailAddress::Create("nope"), Platform::FormatException);
}

}  // namespace
