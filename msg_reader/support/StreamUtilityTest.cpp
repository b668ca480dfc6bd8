/*
 * Unit tests for the reader's support helpers: the byte-line reader, the file-name cleaner, the
 * exception chain text, the logger and the shared stream manager. Each test builds its input in
 * memory. The logger test sets the logger's shared output stream and source label, and resets both
 * before it checks the bytes, so later tests write nothing.
 */
#include "msg_reader/support/StreamUtility.h"

#include <gtest/gtest.h>

#include "msg_reader/support/ExceptionHelpers.h"
#include "msg_reader/support/FileManager.h"
#include "msg_reader/support/Logger.h"
#include "msg_reader/support/StreamHelpers.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace {

using namespace RivUroraz::Helpers;

std::shared_ptr<Platform::MemoryStream> Over(std::string_view text) {
  return std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(text.begin(), text.end()));
}

Platform::Bytes B(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

TEST(StreamUtility, ReadLineAsBytes) {
  // "a\r\nb": the first read stops at "\n" and drops the "\r", giving "a". The second read reaches
  // the end with "b" already read and returns it. The third read finds no bytes and gives nothing.
  auto stream = Over("a\r\nb");
  EXPECT_EQ(StreamUtility::ReadLineAsBytes(*stream), B("a"));
  EXPECT_EQ(StreamUtility::ReadLineAsBytes(*stream), B("b"));
  EXPECT_FALSE(StreamUtility::ReadLineAsBytes(*stream));
  auto lone = Over("\r");
  EXPECT_FALSE(StreamUtility::ReadLineAsBytes(*lone));
  // A leading "\n" gives an empty line, not nothing; the "\r" inside "x\ry" is dropped, giving
  // "xy".
  auto empty = Over("\nx\ry\n");
  EXPECT_EQ(StreamUtility::ReadLineAsBytes(*empty), B(""));
  EXPECT_EQ(StreamUtility::ReadLineAsBytes(*empty), B("xy"));
}

TEST(FileManager, RemovesInvalidCharacters) {
  // Every listed character and the control character \x01 are removed; letters and the dot stay,
  // and the second case shows that non-ASCII letters stay too.
  EXPECT_EQ(FileManager::RemoveInvalidFileNameChars("a:b\tc/d\"e<f>g|h*i?j\\k\x01l.txt"), "abcdefghijkl.txt");
  EXPECT_EQ(FileManager::RemoveInvalidFileNameChars("Grüße.pdf"), "Grüße.pdf");
}

TEST(ExceptionHelpers, ChainText) {
  std::exception_ptr inner = std::make_exception_ptr(Platform::Exception("B"));
  std::exception_ptr outer = std::make_exception_ptr(Platform::Exception("A", inner));
  // The outer message comes first and every message ends with "\r\n"; a null pointer gives an
  // empty string.
  EXPECT_EQ(ExceptionHelpers::GetInnerException(outer), "A\r\nB\r\n");
  EXPECT_EQ(ExceptionHelpers::GetInnerException(nullptr), "");
}

TEST(Logger, WritesOnlyWithAnOutput) {
  bool made = false;
  // With no log stream set, the text factory must not be called at all.
  Logger::WriteToLog([&] {
    made = true;
    return std::string("never");
  });
  EXPECT_FALSE(made);

  auto output = std::make_shared<Platform::MemoryStream>();
  Logger::SetLogStream(output);
  Logger::SetSourceLabel("reader");
  Logger::WriteToLog("hello");
  Logger::SetLogStream(nullptr);
  Logger::SetSourceLabel(std::nullopt);
  const Platform::Bytes bytes = output->ToArray();
  const std::string text(bytes.begin(), bytes.end());
  // The first 23 characters are a timestamp whose value changes from run to run, so only its
  // separators at fixed positions are checked.
  ASSERT_GE(text.size(), 23u);
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[10], 'T');
  EXPECT_EQ(text.substr(23), " - reader - hello\r\n");
}

TEST(StreamHelpers, OneManagerConfiguredForTheReader) {
  const auto& manager = StreamHelpers::Manager();
  ASSERT_TRUE(manager);
  // A second call returns the same object, so there is one manager for the whole reader.
  EXPECT_EQ(manager.get(), StreamHelpers::Manager().get());
  const auto& options = *manager->OptionsRecord();
  EXPECT_EQ(options.BlockSize, 1024);
  EXPECT_EQ(options.MaximumSmallPoolFreeBytes, 102400);
  EXPECT_EQ(options.MaximumLargePoolFreeBytes, 67108864);
  EXPECT_TRUE(options.ReturnBuffersEagerly);
  EXPECT_EQ(manager->LargePoolCount(), 128);
}

}  // namespace
