/*
 * Keeps one process-wide opener slot. Open calls the opener when one is set, or otherwise the
 * reader's Open with argument 1. Each Scope swaps in its opener and restores the previous one, so
 * nested scopes must end in reverse order.
 */
#include "app/MessageOpener.h"

#include <utility>

namespace Quillon {
namespace {

// Empty means the reader's own Open.
MessageOpener::Function& Current() {
  static MessageOpener::Function opener;
  return opener;
}

}  // namespace

std::unique_ptr<MessageOpener::Message> MessageOpener::Open(const std::string& path) {
  const Function& opener = Current();
  if (opener) return opener(path);
  return Message::Open(path, 1);
}

MessageOpener::Scope::Scope(Function opener) : previous_(std::exchange(Current(), std::move(opener))) {}

MessageOpener::Scope::~Scope() { Current() = std::move(previous_); }

}  // namespace Quillon
