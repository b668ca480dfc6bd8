// File: msg_reader/mime/traverse/AnswerMessageTraverser.h
//
// The traversals of the small MIME reader (namespace RivUroraz::Mime::Traverse).
// AnswerMessageTraverser<TAnswer> walks a message's part tree: a multipart part merges the answers
// of its children (MergeLeafAnswers), every other part answers for itself (CaseLeaf). The depth of
// the walk is the part tree's, which MessagePart::kMaxDepth bounds. MultipleMessagePartFinder
// answers with lists of parts, concatenated in order.
#pragma once

#include <memory>
#include <vector>

#include "msg_reader/mime/Message.h"
#include "msg_reader/mime/MessagePart.h"
#include "platform/Exception.h"

namespace RivUroraz::Mime::Traverse {

template <typename TAnswer>
class AnswerMessageTraverser {
 public:
  virtual ~AnswerMessageTraverser() = default;

  // VisitMessage: the answer for the root part (ArgumentNullException "message" for null).
  TAnswer VisitMessage(const Message* message) {
    if (!message) throw Platform::ArgumentNullException("message");
    return VisitMessagePart(message->RootPart());
  }

  // VisitMessagePart: ArgumentNullException ("messagePart") for null.
  TAnswer VisitMessagePart(const std::shared_ptr<MessagePart>& messagePart) {
    if (!messagePart) throw Platform::ArgumentNullException("messagePart");
    if (!messagePart->IsMultiPart()) return CaseLeaf(messagePart);
    std::vector<TAnswer> answers;
    answers.reserve(messagePart->Children().size());
    for (const std::shared_ptr<MessagePart>& child : messagePart->Children()) answers.push_back(VisitMessagePart(child));
    return MergeLeafAnswers(answers);
  }

 protected:
  virtual TAnswer CaseLeaf(const std::shared_ptr<MessagePart>& messagePart) = 0;
  virtual TAnswer MergeLeafAnswers(std::vector<TAnswer>& leafAnswers) = 0;
};

class MultipleMessagePartFinder : public AnswerMessageTraverser<MessagePart::PartList> {
 protected:
  MessagePart::PartList MergeLeafAnswers(std::vector<MessagePart::PartList>& leafAnswers) override {
    MessagePart::PartList merged;
    for (MessagePart::PartList& answer : leafAnswers) merged.insert(merged.end(), answer.begin(), answer.end());
    return merged;
  }
};

}  // namespace RivUroraz::Mime::Traverse
