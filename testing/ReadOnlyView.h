// Wraps a stream and reports that it cannot write (CanWrite is false), so code that opens it for
// writing where it can (a compound file reopened for checking) only reads. Everything else passes
// through.
#pragma once

#include "testing/ForwardingStream.h"

namespace TestSupport {

class ReadOnlyView : public ForwardingStream {
 public:
  using ForwardingStream::ForwardingStream;
  bool CanWrite() const override { return false; }
};

}  // namespace TestSupport
