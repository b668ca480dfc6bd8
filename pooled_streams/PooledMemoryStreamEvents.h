// The records that PooledMemoryStreamManager hands to its subscribers, one per notification, and the
// two enumerations that travel with a discarded buffer. Each record is built only when somebody has
// subscribed to its notification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Guid.h"
#include "platform/TimeSpan.h"

namespace PooledStreams {

// The kind of a buffer that a pool dropped.
enum class MemoryStreamBufferType : int32_t { Block = 0, LargeBuffer = 1 };

// Why a returned buffer was dropped instead of kept for reuse.
enum class MemoryStreamDiscardReason : int32_t {
  Oversized = 0,  // longer than every size class: no pool takes it
  PoolFull = 1,   // the pool already keeps as many free bytes as its cap allows
};

// A stream's tag: the caller's label, absent when none was given.
using StreamTag = std::optional<std::string>;
// A call stack as text, present only when the manager's options capture call stacks.
using CallStackText = std::optional<std::string>;

// GetBlock allocated a new block (the small pool was empty).
struct BlockCreatedEventArgs {
  int64_t smallPoolInUse = 0;  // bytes of blocks handed out, the new block included
};

// GetLargeBuffer allocated a new buffer (its pool was empty, or the size has no pool).
struct LargeBufferCreatedEventArgs {
  Platform::Guid id;
  StreamTag tag;
  int64_t requiredSize = 0;    // the rounded size, which is the buffer's length
  int64_t largePoolInUse = 0;  // bytes of large buffers handed out, this one included
  bool pooled = false;         // false: larger than every size class, it will not be kept
  CallStackText callStack;     // only for an unpooled buffer
};

// A returned block or large buffer was dropped.
struct BufferDiscardedEventArgs {
  Platform::Guid id;
  StreamTag tag;
  MemoryStreamBufferType bufferType = MemoryStreamBufferType::Block;
  MemoryStreamDiscardReason reason = MemoryStreamDiscardReason::Oversized;
};

struct StreamCreatedEventArgs {
  Platform::Guid id;
  StreamTag tag;
  int64_t requestedSize = 0;
  int64_t actualSize = 0;  // the capacity the constructor asked for
};

// The first Dispose of a stream.
struct StreamDisposedEventArgs {
  Platform::Guid id;
  StreamTag tag;
  CallStackText allocationStack;
  CallStackText disposeStack;
  Platform::TimeSpan lifetime;  // from construction to this Dispose
};

// A Dispose after the first.
struct StreamDoubleDisposedEventArgs {
  Platform::Guid id;
  StreamTag tag;
  CallStackText allocationStack;
  CallStackText disposeStack1;  // the first Dispose
  CallStackText disposeStack2;  // this one
};

// A stream destroyed without Dispose.
struct StreamFinalizedEventArgs {
  Platform::Guid id;
  StreamTag tag;
  CallStackText allocationStack;
};

// A stream's length at its first Dispose.
struct StreamLengthEventArgs {
  int64_t length = 0;
};

struct StreamConvertedToArrayEventArgs {
  Platform::Guid id;
  StreamTag tag;
  CallStackText stack;
  int64_t length = 0;
};

// A stream asked for more capacity than StreamCapacityLimit allows.
struct StreamOverCapacityEventArgs {
  Platform::Guid id;
  StreamTag tag;
  int64_t requestedCapacity = 0;
  int64_t maximumCapacity = 0;
  CallStackText allocationStack;
};

// The manager's byte counters after a stream was constructed or first disposed.
struct UsageReportEventArgs {
  int64_t smallPoolInUseBytes = 0;
  int64_t smallPoolFreeBytes = 0;
  int64_t largePoolInUseBytes = 0;
  int64_t largePoolFreeBytes = 0;
};

}  // namespace PooledStreams
