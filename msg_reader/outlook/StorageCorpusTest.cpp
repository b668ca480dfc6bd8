// The real-world .msg samples of ../shared/corpus/msg: each file's root is opened, a Recipient is
// built over every recipient storage, the sender is settled and the transport headers ("007D") are
// parsed. The counts are pinned, and so is the exact set of files that fail, each with its
// exception (of the project's hierarchy): a change in what the reader gets out of the samples
// shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "msg_reader/mime/HeaderExtractor.h"
#include "msg_reader/mime/MessageHeader.h"
#include "msg_reader/outlook/Recipient.h"
#include "msg_reader/outlook/SenderSettlement.h"
#include "msg_reader/outlook/Storage.h"
#include "platform/Exception.h"
#include "testing/CorpusLocator.h"

namespace {

using RivUroraz::Outlook::Storage;

TEST(StorageCorpus, ReadsEveryMessage) {
  QUILLON_REQUIRE_CORPUS(corpus);
  const std::filesystem::path folder = corpus / "msg";
  if (!std::filesystem::is_directory(folder)) QUILLON_SKIP_WITHOUT_SHARED() << "no msg folder in " << corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".msg") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  size_t recipients = 0;
  size_t headerTexts = 0;
  size_t senders = 0;
  std::map<std::string, std::string> failures;  // file name -> exception type and message
  for (const auto& path : files) {
    try {
      std::unique_ptr<Storage> message = Storage::Open(path.string());
      for (const auto& [name, storage] : message->StorageEntries()) {
        if (name.starts_with("__recip_version1.0_#")) {
          Storage::Recipient::Create(storage);
          ++recipients;
        }
      }
      if (!RivUroraz::Outlook::SettleSender(*message).sender.Email.empty()) ++senders;
      const std::optional<std::string> transport = message->GetMapiPropertyString("007D");
      if (transport && !transport->empty()) {
        RivUroraz::Mime::Header::MessageHeader header(RivUroraz::Mime::Header::HeaderExtractor::ExtractHeaders(*transport));
        ++headerTexts;
      }
      message->Dispose();
    } catch (const Platform::Exception& e) {
      failures[path.filename().string()] = e.TypeName() + ": " + e.Message();
    } catch (const std::exception& e) {
      ADD_FAILURE() << path << " raised a foreign exception: " << e.what();
    }
  }
  std::cout << "msg corpus: " << files.size() << " files, " << recipients << " recipients, " << senders
            << " senders with an address, " << headerTexts << " transport-header texts, " << failures.size()
            << " exceptions\n";
  for (const auto& [name, failure] : failures) std::cout << "  " << name << ": " << failure << "\n";
  EXPECT_EQ(files.size(), 47u);
  EXPECT_EQ(recipients, 1398u);
  EXPECT_EQ(senders, 16u);
  EXPECT_EQ(headerTexts, 18u);
  // The three files a fuzzer made; the last names a stream whose name holds a NUL.
  const std::map<std::string, std::string> expectedFailures = {
      {"poi-clusterfuzz-testcase-minimized-POIHSMFFuzzer-4735011465854976.msg",
       "System.IO.DirectoryNotFoundException: Storage not found: Root Entry."},
      {"poi-clusterfuzz-testcase-minimized-POIHSMFFuzzer-4848576776503296.msg",
       "System.ArgumentOutOfRangeException: Not a valid Win32 FileTime. (Parameter 'fileTime')"},
      {"poi-clusterfuzz-testcase-minimized-POIHSMFFuzzer-5336473854148608.msg",
       std::string("System.IO.FileNotFoundException: Stream not found: __substg1.0\xE3\x81\x9F") + '\0' + "070001E."},
  };
  EXPECT_EQ(failures, expectedFailures);
}

}  // namespace
