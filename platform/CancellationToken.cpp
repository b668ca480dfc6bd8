#include "platform/CancellationToken.h"

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledException(Wordings::OperationCanceled);
}

}  // namespace Platform
