// File: charset_detection/probers/CodingStateMachine.h
//
// Runs one state-machine model over bytes: each byte moves the machine by its class, and at a
// character boundary the machine notes the length of the character that byte starts.
#pragma once

#include <cstdint>
#include <string_view>

#include "charset_detection/models/StateMachineModel.h"

namespace CharsetDetection::Core::Probers {

class CodingStateMachine {
 public:
  explicit CodingStateMachine(const Models::StateMachineModel& model) noexcept : model_(&model) {}

  // NextState moves the machine by `b` and returns the new state. Indexes stay in range because
  // every class is below the class factor and every next state below the state count (both
  // checked by the models' tests).
  int NextState(uint8_t b) noexcept {
    const int byteClass = model_->classTable.Unpack(b);
    if (currentState_ == Models::SmState::CharStart) {
      currentCharLen_ = model_->charLenTable[static_cast<size_t>(byteClass)];
    }
    currentState_ = model_->stateTable.Unpack(static_cast<size_t>(currentState_ * model_->classFactor + byteClass));
    return currentState_;
  }

  void Reset() noexcept { currentState_ = Models::SmState::CharStart; }

  // The length of the character that started at the last boundary.
  int GetCurrentCharLen() const noexcept { return currentCharLen_; }
  std::string_view ModelName() const noexcept { return model_->name; }
  const Models::StateMachineModel& Model() const noexcept { return *model_; }

 private:
  const Models::StateMachineModel* model_;
  int currentState_ = Models::SmState::CharStart;
  int currentCharLen_ = 0;
};

}  // namespace CharsetDetection::Core::Probers
