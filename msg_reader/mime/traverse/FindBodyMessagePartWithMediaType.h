// File: msg_reader/mime/traverse/FindBodyMessagePartWithMediaType.h
//
// FindBodyMessagePartWithMediaType: the first part, in tree order, whose media type (type "/"
// subtype) equals the wanted one ignoring case and whose disposition is absent or not "attachment".
#pragma once

#include <memory>
#include <string_view>

#include "msg_reader/mime/Message.h"
#include "msg_reader/mime/MessagePart.h"

namespace RivUroraz::Mime::Traverse {

class FindBodyMessagePartWithMediaType {
 public:
  // VisitMessage: ArgumentNullException ("message") for null; null when no part matches.
  std::shared_ptr<MessagePart> VisitMessage(const Message* message, std::string_view mediaType);
  // VisitMessagePart: ArgumentNullException ("messagePart") for null.
  std::shared_ptr<MessagePart> VisitMessagePart(const std::shared_ptr<MessagePart>& messagePart, std::string_view mediaType);
};

}  // namespace RivUroraz::Mime::Traverse
