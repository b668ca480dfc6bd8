// File: app/MessageOpener.h
//
// MessageOpener: how the conversion opens an Outlook message file. The program always uses the
// reader's own Storage::Message::Open (read-only, shared for reading). A test may put another
// opener in place for one scope, to reach failures that no file on disk provokes on demand (a
// one-time initialisation that fails while the reader is made, a read that fails after opening).
//
// Not thread-safe, like the conversion itself: one thread converts at a time.
//
// Example:
//   MessageOpener::Scope failing([](const std::string&) -> std::unique_ptr<MessageOpener::Message> {
//     throw Platform::IOException("locked");
//   });
//   ConvertMsgToEml("mail.msg");  // "Error loading MSG file: locked"
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "msg_reader/outlook/Message.h"

namespace Quillon {

class MessageOpener {
 public:
  using Message = RivUroraz::Outlook::Storage::Message;
  using Function = std::function<std::unique_ptr<Message>(const std::string& path)>;

  // Open: the message at path, through the opener in place; its failures pass on unchanged.
  static std::unique_ptr<Message> Open(const std::string& path);

  // Scope: puts an opener in place until destroyed, then restores the one before it.
  class Scope {
   public:
    explicit Scope(Function opener);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Function previous_;
  };
};

}  // namespace Quillon
