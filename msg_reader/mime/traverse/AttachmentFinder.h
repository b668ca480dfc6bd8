// File: msg_reader/mime/traverse/AttachmentFinder.h
//
// AttachmentFinder: collects the parts of a message that count as attachments, in tree order. A
// "winmail.dat" (any letter case) is read as TNEF and replaced by parts made from the files inside
// it; one that holds none is dropped; one that cannot be read stays as it is.
#pragma once

#include "msg_reader/mime/traverse/AnswerMessageTraverser.h"

namespace RivUroraz::Mime::Traverse {

class AttachmentFinder : public MultipleMessagePartFinder {
 protected:
  MessagePart::PartList CaseLeaf(const std::shared_ptr<MessagePart>& messagePart) override;
};

}  // namespace RivUroraz::Mime::Traverse
