// Writing through the process-wide file-system layer from several threads while it is swapped.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystemAccess.h"
#include "testing/FailingFileSystem.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::FileSystemAccess;

TEST(FileSystemAccessConcurrency, AppendsStayWholeWhileTheLayerIsSwapped) {
  constexpr int kWriters = 4;
  constexpr int kLines = 500;
  TestSupport::ScratchFolder folder;
  const std::string path = folder.File("log.txt");
  const std::string line = "2024-03-05 14:07:09.1234|INFO|Quillon.MyLog|text\n";
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kLines; ++i) {
        std::shared_ptr<FileSystemAccess> layer = FileSystemAccess::Current();
        Platform::FileHandle file = layer->Open(path, O_WRONLY | O_CREAT | O_APPEND);
        layer->Write(file, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
        layer->Close(file);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    TestSupport::FailingFileSystem files;
    files.Fail(TestSupport::FileCall::Write, EINTR);  // retried inside: never seen by a writer
  }
  for (std::thread& writer : writers) writer.join();

  Platform::Bytes content = TestSupport::ScratchFolder::ReadFile(path);
  ASSERT_EQ(content.size(), line.size() * kWriters * kLines);
  for (size_t at = 0; at < content.size(); at += line.size()) {
    ASSERT_EQ(std::string(content.begin() + static_cast<ptrdiff_t>(at),
                          content.begin() + static_cast<ptrdiff_t>(at + line.size())),
              line)
        << "at byte " << at;
  }
}

}  // namespace
