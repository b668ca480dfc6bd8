// The real-world .msg samples of ../shared/corpus/msg: each file's root is opened, a Recipient is
// built over every recipient storage, the sender is settled and the transport headers ("007D") are
// parsed. Every file must succeed or fail with an exception of the project's hierarchy; the counts
// and every exception are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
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
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no msg folder in " << corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".msg") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  size_t recipients = 0;
  size_t headerTexts = 0;
  size_t senders = 0;
  std::vector<std::string> failures;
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
      failures.push_back(path.filename().string() + ": " + e.TypeName() + ": " + e.Message());
    } catch (const std::exception& e) {
      ADD_FAILURE() << path << " raised a foreign exception: " << e.what();
    }
  }
  std::cout << "msg corpus: " << files.size() << " files, " << recipients << " recipients, " << senders
            << " senders with an address, " << headerTexts << " transport-header texts, " << failures.size()
            << " exceptions\n";
  for (const std::string& failure : failures) std::cout << "  " << failure << "\n";
}

}  // namespace
