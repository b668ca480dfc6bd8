/*
 * A depth-first search for a body part of a given media type. A part matches on its media type,
 * ignoring case, unless its disposition is "attachment". Otherwise the children of a multipart
 * part are searched in order, and the first hit is returned.
 */
#include "msg_reader/mime/traverse/FindBodyMessagePartWithMediaType.h"

#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Traverse {

std::shared_ptr<MessagePart> FindBodyMessagePartWithMediaType::VisitMessage(const Message* message, std::string_view mediaType) {
  if (!message) throw Platform::ArgumentNullException("message");
  return VisitMessagePart(message->RootPart(), mediaType);
}

std::shared_ptr<MessagePart> FindBodyMessagePartWithMediaType::VisitMessagePart(const std::shared_ptr<MessagePart>& messagePart,
                                                                                 std::string_view mediaType) {
  if (!messagePart) throw Platform::ArgumentNullException("messagePart");
  const auto& disposition = messagePart->Disposition();
  // A multipart part that itself matches the wanted type is returned without looking at its
  // children.
  if (Platform::EqualsOrdinalIgnoreCase(messagePart->MediaType().MediaType(), mediaType) &&
      (!disposition || Platform::ToUpperInvariant(disposition->DispositionType()) != "ATTACHMENT")) {
    return messagePart;
  }
  if (!messagePart->IsMultiPart()) return nullptr;
  for (const std::shared_ptr<MessagePart>& child : messagePart->Children()) {
    if (std::shared_ptr<MessagePart> found = VisitMessagePart(child, mediaType)) return found;
  }
  return nullptr;
}

}  // namespace RivUroraz::Mime::Traverse
