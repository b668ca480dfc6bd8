/*
 * The leaf step of the attachment search. A part that is not an attachment answers with nothing,
 * and an ordinary attachment answers with itself. A winmail.dat attachment answers with new parts
 * built from the TNEF records inside it, falling back to itself when reading fails.
 */
#include "msg_reader/mime/traverse/AttachmentFinder.h"

#include "msg_reader/support/ExceptionHelpers.h"
#include "msg_reader/support/Logger.h"
#include "msg_reader/tnef/Part.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Traverse {

MessagePart::PartList AttachmentFinder::CaseLeaf(const std::shared_ptr<MessagePart>& messagePart) {
  if (!messagePart) throw Platform::ArgumentNullException("messagePart");
  if (!messagePart->IsAttachment()) return {};
  if (!messagePart->Name() || Platform::ToLowerInvariant(*messagePart->Name()) != "winmail.dat") return {messagePart};

  Helpers::Logger::WriteToLog("Found winmail.dat attachment, trying to get attachments from it");
  Tnef::Part::AttachmentList records;
  try {
    const Platform::SharedBytes& bytes = messagePart->Bytes();
    // A part with no bytes is read as an empty span.
    records = Tnef::Part::ExtractAttachments(bytes ? Platform::ByteSpan(*bytes) : Platform::ByteSpan());
    MessagePart::PartList parts;
    for (const auto& record : records) parts.push_back(std::make_shared<MessagePart>(*record));
    if (!parts.empty()) {
      Helpers::Logger::WriteToLog([&] {
        return "Found " + std::to_string(parts.size()) + " attachment" + (parts.size() > 1 ? "s" : "") +
               ", removing winmail.dat and adding " + (parts.size() > 1 ? "these attachments" : "this attachment");
      });
    }
    // An empty list drops the winmail.dat from the traversal's result.
    return parts;
  } catch (const std::exception&) {
    const std::exception_ptr error = std::current_exception();
    Helpers::Logger::WriteToLog([&] {
      return "Could not parse winmail.dat attachment, error: " + Helpers::ExceptionHelpers::GetInnerException(error);
    });
    // Any std::exception raised while reading the TNEF data is logged, and the original part is
    // kept, so one damaged winmail.dat does not stop the traversal.
    return {messagePart};
  }
}

}  // namespace RivUroraz::Mime::Traverse
