/*
 * Checks that a plain ParserOptions carries the documented defaults and that Default always
 * returns the same instance. Also checks that Clone copies every member, gives the clone its own
 * case-insensitive entity table, and that ParseException keeps its two positions when caught
 * through its FormatException base.
 */
#include "mime/ParserOptions.h"

#include <gtest/gtest.h>

#include "mime/ParseException.h"
#include "mime/utils/CharsetUtils.h"

namespace {

using Missive::ParserOptions;
using Missive::RfcComplianceMode;

TEST(ParserOptions, HasItsDefaults) {
  // Constructed directly rather than through Default, so the test sees the constructor's values.
  const ParserOptions options;
  EXPECT_EQ(options.GroupNestingLimit(), 3);
  EXPECT_EQ(options.MimeNestingLimit(), 1024);
  EXPECT_EQ(options.AddressConformance(), RfcComplianceMode::Tolerant);
  EXPECT_EQ(options.ParameterConformance(), RfcComplianceMode::Tolerant);
  EXPECT_EQ(options.EncodedWordConformance(), RfcComplianceMode::Tolerant);
  EXPECT_TRUE(options.AcceptUnquotedCommas());
  EXPECT_TRUE(options.AcceptLocalOnlyAddresses());
  EXPECT_FALSE(options.MboxContentLength());
  EXPECT_TRUE(options.RegisteredEntityTypes().empty());
  EXPECT_EQ(options.HeaderCharset(), Missive::Utils::CharsetUtils::StrictUtf8());
  EXPECT_EQ(ParserOptions::Default(), ParserOptions::Default());
}

TEST(ParserOptions, CloneCopiesEveryMemberAndSharesNoTable) {
  ParserOptions original;
  original.SetAddressConformance(RfcComplianceMode::Rigorous);
  original.SetGroupNestingLimit(7);
  original.SetMimeNestingLimit(12);
  original.SetParameterConformance(RfcComplianceMode::Permissive);
  original.SetEncodedWordConformance(RfcComplianceMode::Rigorous);
  original.SetAcceptUnquotedCommas(false);
  original.SetAcceptLocalOnlyAddresses(false);
  original.SetMboxContentLength(true);
  original.SetHeaderCharset(Platform::Encoding::Latin1());
  // A null factory is enough here because the table is only copied and looked up, never called.
  original.RegisteredEntityTypes()["text/x-custom"] = {nullptr, true};

  const auto clone = original.Clone();
  EXPECT_EQ(clone->AddressConformance(), RfcComplianceMode::Rigorous);
  EXPECT_EQ(clone->GroupNestingLimit(), 7);
  EXPECT_EQ(clone->MimeNestingLimit(), 12);
  EXPECT_EQ(clone->ParameterConformance(), RfcComplianceMode::Permissive);
  EXPECT_EQ(clone->EncodedWordConformance(), RfcComplianceMode::Rigorous);
  EXPECT_FALSE(clone->AcceptUnquotedCommas());
  EXPECT_FALSE(clone->AcceptLocalOnlyAddresses());
  EXPECT_TRUE(clone->MboxContentLength());
  EXPECT_EQ(clone->HeaderCharset(), Platform::Encoding::Latin1());
  // Keys compare without regard to case.
  ASSERT_EQ(clone->RegisteredEntityTypes().count("TEXT/X-Custom"), 1u);
  EXPECT_TRUE(clone->RegisteredEntityTypes().at("text/x-custom").isMimePart);

  // Erasing from the clone leaves the original's entry, proving the table was copied.
  clone->RegisteredEntityTypes().erase("text/x-custom");
  EXPECT_EQ(original.RegisteredEntityTypes().size(), 1u);
  const auto defaults = ParserOptions::Default()->Clone();
  // A clone of Default is a separate object from Default.
  EXPECT_NE(defaults, ParserOptions::Default());
  EXPECT_EQ(defaults->MimeNestingLimit(), 1024);
}

TEST(ParseException, IsAFormatExceptionWithPositions) {
  try {
    throw Missive::ParseException("Incomplete address.", 4, 9);
  } catch (const Platform::FormatException& e) {
    // A reference dynamic_cast throws if the caught object is not a ParseException, so this also
    // checks the thrown type.
    const auto& parse = dynamic_cast<const Missive::ParseException&>(e);
    EXPECT_EQ(parse.TokenPosition(), 4);
    EXPECT_EQ(parse.ErrorPosition(), 9);
    EXPECT_EQ(parse.Message(), "Incomplete address.");
    EXPECT_EQ(parse.TypeName(), "Missive.ParseException");
  }
}

}  // namespace
