// Real samples of ../shared/corpus/msg whose 8-bit texts are not in the code page the message
// names: a German client sending UTF-8 stored windows-1252, and recipients stored without code pages
// of their own. Their texts must read as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "msg_reader/outlook/Message.h"
#include "msg_reader/outlook/Recipient.h"
#include "testing/CorpusLocator.h"

namespace {

using Message = RivUroraz::Outlook::Storage::Message;

TEST(CodePageCorpus, TextsReadAsWritten) {
  QUILLON_REQUIRE_CORPUS(corpus);
  struct Case {
    const char* file;
    std::optional<std::string> subject;
    std::optional<std::string> bodyText;
    std::optional<std::string> recipientName;  // of every recipient
  };
  const std::vector<Case> cases = {
      {"poi-ASCII_UTF-8_CP1252_LCID1031.msg", "Subject öäü Subject", "Body öäü Body\r\n", std::nullopt},
      {"poi-ASCII_UTF-8_CP1252_LCID1031_HTML.msg", "Subject öäü Subject", std::nullopt, std::nullopt},
      {"poi-HTMLBodyBinary_UTF-8.msg", "Subject öäü Subject", std::nullopt, std::nullopt},
      {"poi-cyrillic_message.msg", std::nullopt, std::nullopt, "Свиридов Дмитрий Владимирович"},
      {"poi-chinese-traditional.msg", "Alfresco MSG format testing ( MSG 格式測試 )", std::nullopt,
       "Tests Chang@FT (張毓倫)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = corpus / "msg" / c.file;
    if (!std::filesystem::exists(path)) continue;
    const std::unique_ptr<Message> message = Message::Open(path.string());
    if (c.subject) {
      EXPECT_EQ(message->Subject(), *c.subject);
    }
    if (c.bodyText) {
      EXPECT_EQ(message->BodyText(), *c.bodyText);
    }
    if (c.recipientName) {
      ASSERT_FALSE(message->Recipients().empty());
      for (const auto& recipient : message->Recipients()) EXPECT_EQ(recipient->DisplayName(), *c.recipientName);
    }
  }
}

}  // namespace
