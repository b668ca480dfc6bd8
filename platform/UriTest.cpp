/*
 * Exercises Uri through its public surface: which texts parse under each UriKind, what the
 * component accessors return for absolute URIs and raise for relative ones, how references resolve
 * against a base, and which URIs compare and hash equal. The table-driven tests loop over their
 * cases under SCOPED_TRACE, so a failure names the text that caused it.
 */
#include "platform/Uri.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

using Platform::Uri;
using Platform::UriKind;

TEST(Uri, WellFormedTextsByKind) {
  struct Case {
    const char* text;
    bool absolute;  // well formed as an absolute URI
    bool relative;  // well formed as a relative reference
  } cases[] = {
      {"http://example.com/a/b.html?x=1#top", true, false},
      {"cid:part1.06090408.01060107@example.com", true, false},
      {"mailto:joe@example.com", true, false},
      {"http://[2001:db8::7]:8080/", true, false},
      {"http://user:pw@example.com:/", true, false},
      {"file:///C:/dir/file.txt", true, false},
      {"http://example.com/caf%C3%A9", true, false},
      {"http://bücher.example/straße", true, false},  // IRI characters
      {"image001.png", false, true},
      {"../img/logo.png", false, true},
      {"/root/file", false, true},
      {"//cdn.example.com/x", false, true},
      {"?q=1", false, true},
      {"#frag", false, true},
      {"", false, true},
      {"./a:b", false, true},
      {"a:b", true, false},  // a scheme, not a path
      {"my file.png", false, false},
      {"http://exa mple.com/", false, false},
      {"http://example.com/%zz", false, false},
      {"http://[::1/", false, false},
      {"http://[1:2:3:4:5:6:7:8:9]/", false, false},
      {"http://example.com:80a/", false, false},
      {"1http://example.com", false, false},
      {"a\\b", false, false},
      {"http://example.com/\xFF", false, false},
      {"x#a#b", false, false},
  };
  // Each text is tried under all three kinds: RelativeOrAbsolute must accept it exactly when
  // either strict kind does, must pick absolute where the absolute form parses ("a:b" is a scheme,
  // "./a:b" a path), and must give the text back unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Uri::IsWellFormedUriString(c.text, UriKind::Absolute), c.absolute);
    EXPECT_EQ(Uri::IsWellFormedUriString(c.text, UriKind::Relative), c.relative);
    auto either = Uri::TryCreate(c.text, UriKind::RelativeOrAbsolute);
    EXPECT_EQ(either.has_value(), c.absolute || c.relative);
    if (either) {
      EXPECT_EQ(either->IsAbsoluteUri(), c.absolute);
      EXPECT_EQ(either->ToString(), c.text);
    }
  }
}

TEST(Uri, ComponentsOfAbsoluteUris) {
  Uri cid("cid:Part1.ABC@example.com", UriKind::Absolute);
  EXPECT_EQ(cid.Scheme(), "cid");
  EXPECT_EQ(cid.AbsolutePath(), "Part1.ABC@example.com");
  // Without "//" there is no authority, so Host is empty and everything after the scheme is the
  // path.
  EXPECT_EQ(cid.Host(), "");

  Uri web("HTTP://User@Example.COM:8080?q#f", UriKind::Absolute);
  EXPECT_EQ(web.Scheme(), "HTTP");
  EXPECT_EQ(web.Authority(), "User@Example.COM:8080");
  EXPECT_EQ(web.Host(), "Example.COM");
  // The path after the authority is empty here, so AbsolutePath reports "/"; Scheme and Host keep
  // the case as written, and Host drops the user information and the port.
  EXPECT_EQ(web.AbsolutePath(), "/");
  EXPECT_EQ(web.Query(), "?q");
  EXPECT_EQ(web.Fragment(), "#f");

  Uri relative("a/b", UriKind::Relative);
  EXPECT_THROW(relative.Scheme(), Platform::InvalidOperationException);
  EXPECT_THROW(Uri("a b", UriKind::Relative), Platform::UriFormatException);
  // Caught as the base FormatException, so the thrown type is checked through TypeName and the
  // message rather than by the catch clause.
  try {
    Uri("http://example.com/", UriKind::Relative);
    ADD_FAILURE() << "no exception";
  } catch (const Platform::FormatException& e) {
    EXPECT_EQ(e.TypeName(), "System.UriFormatException");
    EXPECT_EQ(e.Message(),
              "A relative URI cannot be created because the 'uriString' parameter represents an absolute URI.");
  }
}

TEST(Uri, ResolvesReferencesAgainstABase) {
  // The examples of RFC 3986 section 5.4.
  const Uri base("http://a/b/c/d;p?q", UriKind::Absolute);
  struct Case {
    const char* reference;
    const char* result;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
  };
  // References parse as RelativeOrAbsolute, so "g:h" becomes absolute and resolves to itself while
  // the rest resolve against base.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    auto reference = Uri::TryCreate(c.reference, UriKind::RelativeOrAbsolute);
    ASSERT_TRUE(reference);
    Uri resolved(base, *reference);
    EXPECT_TRUE(resolved.IsAbsoluteUri());
    EXPECT_EQ(resolved.ToString(), c.result);
  }
  // With a relative base, TryCreate gives nullopt instead of the InvalidOperationException that
  // the constructor raises.
  EXPECT_FALSE(Uri::TryCreate(Uri("a", UriKind::Relative), Uri("b", UriKind::Relative)));
  // No authority and a path made to start with "//": kept from reading as one.
  EXPECT_EQ(Uri(Uri("x:/a", UriKind::Absolute), Uri("..//c", UriKind::Relative)).ToString(), "x:/.//c");
}

TEST(Uri, Equality) {
  auto same = [](const char* a, const char* b) {
    auto x = Uri::TryCreate(a, UriKind::RelativeOrAbsolute);
    auto y = Uri::TryCreate(b, UriKind::RelativeOrAbsolute);
    // Equal URIs must also hash alike, or unordered containers would miss them.
    return x && y && *x == *y && x->Hash() == y->Hash();
  };
  EXPECT_TRUE(same("HTTP://Example.COM/a", "http://example.com/a#section"));
  EXPECT_TRUE(same("http://example.com", "http://example.com:80/"));
  EXPECT_TRUE(same("http://example.com/a/./b/../c", "http://example.com/a/c"));
  EXPECT_TRUE(same("http://example.com/%7euser/%c3%a9", "http://example.com/~user/%C3%A9"));
  // The path stays case-sensitive although scheme and host do not, and a non-default port keeps
  // two URIs apart.
  EXPECT_FALSE(same("http://example.com/A", "http://example.com/a"));
  EXPECT_FALSE(same("http://example.com/?a", "http://example.com/?b"));
  EXPECT_FALSE(same("http://example.com:8080/", "http://example.com/"));
  EXPECT_TRUE(same("cid:abc@example.com", "CID:abc@example.com"));
  EXPECT_FALSE(same("cid:ABC@example.com", "cid:abc@example.com"));
  EXPECT_TRUE(same("img/a.png", "img/a.png"));
  // Relative references compare by text alone, so a leading "./" makes them unequal.
  EXPECT_FALSE(same("img/a.png", "./img/a.png"));
  EXPECT_FALSE(Uri("a", UriKind::Relative) == Uri("a:", UriKind::Absolute));
  // Lookup goes through std::hash<Uri> and ==, so host case and the fragment are ignored here too.
  std::unordered_set<Uri> set{Uri("http://A/x", UriKind::Absolute)};
  EXPECT_EQ(set.count(Uri("http://a/x#y", UriKind::Absolute)), 1u);
}

}  // namespace
