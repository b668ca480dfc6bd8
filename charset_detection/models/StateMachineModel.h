// File: charset_detection/models/StateMachineModel.h
//
// The byte-syntax models of the coding state machines: a byte-class table, a state table
// (row = current state, column = byte class -> next state) and the length of the character each
// class starts. States 0, 1 and 2 mean the same in every model (see `SmState`); higher states lie
// inside a character or an escape sequence. The twelve models are constant data, built at compile
// time from a range notation (models/StateMachineNotation.h) and stored packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "charset_detection/BitPackage.h"

namespace CharsetDetection::Core::Models {

// The states every model shares.
struct SmState {
  static constexpr int CharStart = 0;  // at a character boundary
  static constexpr int Invalid = 1;    // the bytes cannot be this charset
  static constexpr int Confirmed = 2;  // the bytes prove this charset
};

struct StateMachineModel {
  BitPackage classTable;                  // 256 entries: byte value -> class
  int classFactor;                        // number of classes (width of a state-table row)
  BitPackage stateTable;                  // stateCount x classFactor entries
  std::span<const int32_t> charLenTable;  // one per class; 0 for classes that start no character
  std::string_view name;                  // the charset name the probers report
  int stateCount;
};

extern const StateMachineModel UTF8_SMModel;          // "utf-8"
extern const StateMachineModel CP949SMModel;          // "cp949"
extern const StateMachineModel EUCKRSMModel;          // "euc-kr"
extern const StateMachineModel Iso_2022_KR_SMModel;   // "iso-2022-kr"
extern const StateMachineModel EUCJPSMModel;          // "euc-jp"
extern const StateMachineModel Iso_2022_JP_SMModel;   // "iso-2022-jp"
extern const StateMachineModel SJIS_SMModel;          // "shift-jis"
extern const StateMachineModel BIG5SMModel;           // "big5"
extern const StateMachineModel EUCTWSMModel;          // "euc-tw"
extern const StateMachineModel GB18030_SMModel;       // "gb18030"
extern const StateMachineModel HZ_GB_2312_SMModel;    // "hz-gb-2312"
extern const StateMachineModel Iso_2022_CN_SMModel;   // "iso-2022-cn" (never reaches Confirmed)

// AllStateMachineModels lists the twelve models above in that order.
std::span<const StateMachineModel* const> AllStateMachineModels() noexcept;

}  // namespace CharsetDetection::Core::Models
