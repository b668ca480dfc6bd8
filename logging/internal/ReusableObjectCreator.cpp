/*
 * Supplies the create and clear actions of the three reusable creators. Builders and streams are
 * checked when given back and replaced by smaller fresh ones when they grew too large, while
 * buffers come back untouched. A stream creator disposes its parked stream when it is destroyed.
 */
#include "logging/internal/ReusableObjectCreator.h"

namespace Inkwell::Internal {

ReusableBuilderCreator::ReusableBuilderCreator()
    : ReusableObjectCreator<std::string>(
          [] {
            auto builder = std::make_unique<std::string>();
            builder->reserve(InitialCapacity);
            return builder;
          },
          [](std::unique_ptr<std::string>& builder) { ResetCapacity(builder); }) {}

void ReusableBuilderCreator::ResetCapacity(std::unique_ptr<std::string>& builder) {
  // Both limits must be passed: a builder of 50000 characters with capacity 500000 is replaced by
  // one reserved to 40960, while one of 50000 characters with capacity 60000 is only cleared.
  if (builder->size() > MaxLength && builder->capacity() > MaxCapacity) {
    auto fresh = std::make_unique<std::string>();
    fresh->reserve(MaxLength);
    builder = std::move(fresh);
  }
  builder->clear();
}

ReusableBufferCreator::ReusableBufferCreator(std::size_t capacity)
    : ReusableObjectCreator<std::vector<char>>([capacity] { return std::make_unique<std::vector<char>>(capacity); },
                                               [](std::unique_ptr<std::vector<char>>&) {}) {}

ReusableStreamCreator::ReusableStreamCreator(bool batchStream)
    : ReusableObjectCreator<Platform::MemoryStream>(
          [] { return std::make_unique<Platform::MemoryStream>(InitialCapacity); },
          [batchStream](std::unique_ptr<Platform::MemoryStream>& stream) {
            ResetCapacity(stream, batchStream ? MaxBatchCapacity : MaxCapacity);
          }) {}

ReusableStreamCreator::~ReusableStreamCreator() { Dispose(); }

void ReusableStreamCreator::Dispose() noexcept {
  std::unique_ptr<Platform::MemoryStream>& parked = Reusable();
  // Only a parked stream is disposed; resetting the slot below makes a second call return here at
  // once.
  if (!parked) return;
  try {
    parked->Dispose();
  } catch (...) {
    // Disposing a memory stream has nothing that can fail; nothing to report.
  }
  parked.reset();
}

void ReusableStreamCreator::ResetCapacity(std::unique_ptr<Platform::MemoryStream>& stream, std::size_t maxCapacity) {
  stream->SetPosition(0);
  stream->SetLength(0);
  // Position and length are reset first. A buffer grown to 2,000,000 bytes is replaced by a fresh
  // stream of 81920 bytes, unless the batch limit of 10,000,000 applies.
  if (stream->GetBuffer().size() > maxCapacity) stream = std::make_unique<Platform::MemoryStream>(ShrunkCapacity);
}

}  // namespace Inkwell::Internal
