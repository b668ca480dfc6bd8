/*
 * Implements the seeking members of NonSeekableStream; each one throws NotSupportedException
 * through a single helper.
 */
#include "testing/NonSeekableStream.h"

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace TestSupport {

namespace {

// Being noreturn lets the value-returning overrides end without a return statement.
[[noreturn]] void ThrowNoSeek() { throw Platform::NotSupportedException(Platform::Wordings::StreamNoSeek); }

}  // namespace

int64_t NonSeekableStream::Length() const { ThrowNoSeek(); }
int64_t NonSeekableStream::Position() const { ThrowNoSeek(); }
void NonSeekableStream::SetPosition(int64_t) { ThrowNoSeek(); }
int64_t NonSeekableStream::Seek(int64_t, Platform::SeekOrigin) { ThrowNoSeek(); }
void NonSeekableStream::SetLength(int64_t) { ThrowNoSeek(); }

}  // namespace TestSupport
