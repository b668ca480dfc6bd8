/*
 * Tests the state-machine models and the notation they are built from. Next looks up one
 * transition in the packed table, ReachableStates walks every byte value from CharStart, and
 * RunMachine feeds bytes through a CodingStateMachine until the end or an absorbing state. The
 * tests check table shapes and absorbing states, which machines can reach Confirmed, accepted and
 * rejected byte sequences, character lengths, and that the parsers read and refuse notation as
 * documented.
 */
#include "charset_detection/models/StateMachineModel.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset_detection/models/StateMachineNotation.h"
#include "charset_detection/probers/CodingStateMachine.h"

namespace {

using namespace CharsetDetection::Core::Models;
using CharsetDetection::Core::Probers::CodingStateMachine;

// Rows are row-major, so the cell is state x classFactor + class; for UTF-8 (16 classes), state 3
// and class 5 read cell 53.
int Next(const StateMachineModel& model, int state, int byteClass) {
  return model.stateTable.Unpack(static_cast<size_t>(state * model.classFactor + byteClass));
}

TEST(StateMachineModels, KeepTheirInvariants) {
  ASSERT_EQ(AllStateMachineModels().size(), 12u);
  for (const StateMachineModel* model : AllStateMachineModels()) {
    SCOPED_TRACE(std::string(model->name));
    // There must be one length per class, a class entry for all 256 byte values and room for every
    // row, or Unpack below would read past the packed data.
    ASSERT_EQ(model->charLenTable.size(), static_cast<size_t>(model->classFactor));
    ASSERT_GE(model->classTable.Capacity(), 256u);
    ASSERT_GE(model->stateTable.Capacity(), static_cast<size_t>(model->stateCount * model->classFactor));
    // Every byte's class must fit inside a row, or its transition would read into the next state's
    // row.
    for (int b = 0; b < 256; ++b) ASSERT_LT(model->classTable.Unpack(static_cast<size_t>(b)), model->classFactor) << b;
    for (int state = 0; state < model->stateCount; ++state) {
      for (int byteClass = 0; byteClass < model->classFactor; ++byteClass) {
        const int next = Next(*model, state, byteClass);
        ASSERT_LT(next, model->stateCount);
        // Invalid and Confirmed must be absorbing, with every class leading back to the same
        // state, which is what lets RunMachine stop there.
        if (state == SmState::Invalid) {
          ASSERT_EQ(next, SmState::Invalid);
        }
        if (state == SmState::Confirmed) {
          ASSERT_EQ(next, SmState::Confirmed);
        }
      }
    }
  }
}

// The states a machine can reach from CharStart through bytes that exist.
std::set<int> ReachableStates(const StateMachineModel& model) {
  // This depth-first walk follows only classes some byte maps to, so a column no byte reaches
  // cannot make its target count as reachable.
  std::set<int> seen = {SmState::CharStart};
  std::vector<int> pending = {SmState::CharStart};
  while (!pending.empty()) {
    const int state = pending.back();
    pending.pop_back();
    for (int b = 0; b < 256; ++b) {
      const int next = Next(model, state, model.classTable.Unpack(static_cast<size_t>(b)));
      // insert reports a state as new only once, so each state is expanded once and the walk ends
      // after at most stateCount states.
      if (seen.insert(next).second) pending.push_back(next);
    }
  }
  return seen;
}

TEST(StateMachineModels, OnlyTheIso2022CnMachineNeverConfirms) {
  for (const StateMachineModel* model : AllStateMachineModels()) {
    SCOPED_TRACE(std::string(model->name));
    const bool confirms = ReachableStates(*model).count(SmState::Confirmed) > 0;
    // Exactly these four machines must reach Confirmed through real bytes; every other model,
    // UTF-8 included, must not.
    const bool canConfirm = model->name == "gb18030" || model->name == "hz-gb-2312" || model->name == "iso-2022-jp" ||
                            model->name == "iso-2022-kr";
    EXPECT_EQ(confirms, canConfirm);
  }
}

struct MachineRun {
  int state;    // the state after the last byte, or the first Invalid / Confirmed
  size_t used;  // bytes consumed up to that point
  int charLen;  // the machine's character length afterwards
};

// A fresh machine starts at CharStart, and the loop stops at the first absorbing state, so used
// counts the bytes up to that decision. For example, {0xC3, 0x41} stops after 2 bytes, with the
// second one rejected.
MachineRun RunMachine(const StateMachineModel& model, const std::vector<uint8_t>& bytes) {
  CodingStateMachine machine(model);
  int state = SmState::CharStart;
  size_t used = 0;
  for (uint8_t b : bytes) {
    state = machine.NextState(b);
    ++used;
    if (state == SmState::Invalid || state == SmState::Confirmed) break;
  }
  return {state, used, machine.GetCurrentCharLen()};
}

TEST(StateMachineModels, AcceptAndRejectSequences) {
  constexpr int kStart = SmState::CharStart;
  constexpr int kInvalid = SmState::Invalid;
  constexpr int kConfirmed = SmState::Confirmed;
  const struct Case {
    const StateMachineModel* model;
    std::vector<uint8_t> bytes;
    int state;
    size_t used;
  } cases[] = {
      // UTF-8: two, three and four bytes; the old five-byte forms and F5-F7 leads pass; C0, FE,
      // a surrogate (ED A0) and 0E / 0F / 1B at a character start fail.
      {&UTF8_SMModel, {0xC3, 0xA9}, kStart, 2},
      {&UTF8_SMModel, {0xE2, 0x82, 0xAC}, kStart, 3},
      {&UTF8_SMModel, {0xF0, 0x9F, 0x98, 0x80}, kStart, 4},
      {&UTF8_SMModel, {0xF5, 0x80, 0x80, 0x80}, kStart, 4},
      {&UTF8_SMModel, {0xF8, 0x88, 0x80, 0x80, 0x80}, kStart, 5},
      {&UTF8_SMModel, {0xC0, 0x80}, kInvalid, 1},
      {&UTF8_SMModel, {0x41, 0xFE}, kInvalid, 2},
      {&UTF8_SMModel, {0xED, 0xA0, 0x80}, kInvalid, 2},
      {&UTF8_SMModel, {0xC3, 0x41}, kInvalid, 2},
      {&UTF8_SMModel, {0x0E}, kInvalid, 1},
      {&UTF8_SMModel, {0x0F}, kInvalid, 1},
      {&UTF8_SMModel, {0x41, 0x1B}, kInvalid, 2},
      // Shift_JIS: a double-byte character, half-width katakana; FD and a bad trail byte fail.
      {&SJIS_SMModel, {0x82, 0xA0}, kStart, 2},
      {&SJIS_SMModel, {0xB1, 0x41}, kStart, 2},
      {&SJIS_SMModel, {0x82, 0x20}, kInvalid, 2},
      {&SJIS_SMModel, {0xFD}, kInvalid, 1},
      // EUC-JP: two bytes, SS2 katakana, SS3 three bytes; an ASCII trail byte fails.
      {&EUCJPSMModel, {0xA4, 0xA2}, kStart, 2},
      {&EUCJPSMModel, {0x8E, 0xA1}, kStart, 2},
      {&EUCJPSMModel, {0x8F, 0xA1, 0xA1}, kStart, 3},
      {&EUCJPSMModel, {0xA4, 0x41}, kInvalid, 2},
      {&EUCJPSMModel, {0x1B}, kInvalid, 1},
      // GB18030: two bytes; a four-byte sequence confirms; a broken one fails.
      {&GB18030_SMModel, {0xB0, 0xA1}, kStart, 2},
      {&GB18030_SMModel, {0x81, 0x40}, kStart, 2},
      {&GB18030_SMModel, {0x81, 0x30, 0x81, 0x30}, kConfirmed, 4},
      {&GB18030_SMModel, {0x81, 0x30, 0x20}, kInvalid, 3},
      {&GB18030_SMModel, {0xFF}, kInvalid, 1},
      // EUC-KR and CP949 (whose extension takes ASCII letters as trail bytes).
      {&EUCKRSMModel, {0xB0, 0xA1}, kStart, 2},
      {&EUCKRSMModel, {0xB0, 0x41}, kInvalid, 2},
      {&EUCKRSMModel, {0x80}, kInvalid, 1},
      {&CP949SMModel, {0xB0, 0xA1}, kStart, 2},
      {&CP949SMModel, {0x81, 0x41}, kStart, 2},
      {&CP949SMModel, {0xC9}, kInvalid, 1},
      // Big5 and EUC-TW.
      {&BIG5SMModel, {0xA4, 0x40}, kStart, 2},
      {&BIG5SMModel, {0xA4, 0xA1}, kStart, 2},
      {&BIG5SMModel, {0xA4, 0x7F}, kInvalid, 2},
      {&BIG5SMModel, {0x80}, kInvalid, 1},
      {&EUCTWSMModel, {0xC4, 0xA1}, kStart, 2},
      {&EUCTWSMModel, {0x8E, 0xA2, 0xA1}, kStart, 3},
      {&EUCTWSMModel, {0x80}, kInvalid, 1},
      // The escape encodings.
      {&HZ_GB_2312_SMModel, {'~', '{', 'A', 'B', '~', '}'}, kConfirmed, 6},
      {&HZ_GB_2312_SMModel, {'~', '{', '~', '}'}, kConfirmed, 4},
      {&HZ_GB_2312_SMModel, {0x1B}, kInvalid, 1},
      {&Iso_2022_JP_SMModel, {0x1B, '$', 'B'}, kConfirmed, 3},
      {&Iso_2022_JP_SMModel, {0x1B, '(', 'B'}, kConfirmed, 3},
      {&Iso_2022_JP_SMModel, {0x1B, 'A'}, kInvalid, 2},
      {&Iso_2022_KR_SMModel, {0x1B, '$', ')', 'C'}, kConfirmed, 4},
      {&Iso_2022_KR_SMModel, {0x80}, kInvalid, 1},
      {&Iso_2022_CN_SMModel, {0x1B, '$', ')', 'A'}, kInvalid, 2},
      {&Iso_2022_CN_SMModel, {'a', 'b', 'c'}, kStart, 3},
  };
  // Each case fixes both the final state and the bytes consumed, so a sequence rejected one byte
  // early or late fails too.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model->name) + " case of " + std::to_string(c.bytes.size()) + " bytes, first " +
                 std::to_string(c.bytes[0]));
    const MachineRun run = RunMachine(*c.model, c.bytes);
    EXPECT_EQ(run.state, c.state);
    EXPECT_EQ(run.used, c.used);
  }
}

TEST(StateMachineModels, NoteTheLengthOfTheCharacterAByteStarts) {
  // The length comes from the lead byte's class: 0xF0 falls in UTF-8 class 10, whose entry in the
  // length list is 4.
  EXPECT_EQ(RunMachine(UTF8_SMModel, {0xF0, 0x9F, 0x98, 0x80}).charLen, 4);
  EXPECT_EQ(RunMachine(UTF8_SMModel, {0x41}).charLen, 1);
  EXPECT_EQ(RunMachine(EUCJPSMModel, {0x8F, 0xA1, 0xA1}).charLen, 3);
  EXPECT_EQ(RunMachine(SJIS_SMModel, {0x82, 0xA0}).charLen, 2);
  // 0xB1 lies in Shift_JIS class 2, whose length is 1, so no trail byte is expected.
  EXPECT_EQ(RunMachine(SJIS_SMModel, {0xB1}).charLen, 1);
}

TEST(StateMachineNotation, ReadsRangesRowsAndLengths) {
  constexpr auto classes = Notation::ParseClasses("00-7F 1, 80 0, 81-FE 2, FF 0", 3);
  EXPECT_EQ(classes[0x00], 1);
  EXPECT_EQ(classes[0x7F], 1);
  EXPECT_EQ(classes[0x80], 0);
  EXPECT_EQ(classes[0x81], 2);
  EXPECT_EQ(classes[0xFE], 2);
  EXPECT_EQ(classes[0xFF], 0);
  // "(1 x3)" writes 1 once and repeats it up to three cells, so the row becomes 1 1 1.
  constexpr auto rows = Notation::ParseRows<3, 3>("(1 0 2) (1 x3) (2 x3)");
  const std::array<uint8_t, 9> expected = {1, 0, 2, 1, 1, 1, 2, 2, 2};
  EXPECT_EQ(rows, expected);
  constexpr auto lengths = Notation::ParseLengths<3>("0 1 2");
  EXPECT_EQ(lengths[2], 2);
  // "all 0" bypasses the digit reader and leaves every length zero.
  EXPECT_EQ(Notation::ParseLengths<3>("all 0")[1], 0);
}

TEST(StateMachineNotation, RefusesMalformedTables) {
  // Thrown at run time here; in a constant expression the same throw stops the build.
  EXPECT_ANY_THROW(Notation::ParseClasses("00-7F 1, 81-FF 2", 3));  // gap at 80
  EXPECT_ANY_THROW(Notation::ParseClasses("00-FE 1", 3));           // does not reach FF
  EXPECT_ANY_THROW(Notation::ParseClasses("00-FF 3", 3));           // class out of range
  // The extra parentheses keep the comma in the template arguments from splitting the macro's
  // arguments.
  EXPECT_ANY_THROW((Notation::ParseRows<3, 2>("(1 0 2) (1 1)")));   // short row
  // With three classes, 1 fills column 0 and x4 adds three more copies; the third copy finds
  // column 3 past the row and throws.
  EXPECT_ANY_THROW((Notation::ParseRows<3, 2>("(1 0 2) (1 x4)")));  // long row
  EXPECT_ANY_THROW((Notation::ParseRows<3, 2>("(1 0 2)")));         // missing row
  // States is 2 here, so next state 5 is out of range.
  EXPECT_ANY_THROW((Notation::ParseRows<3, 2>("(1 0 2) (1 1 5)"))); // state out of range
  // Only two lengths are given for three classes, so the third read hits the end of the text and
  // throws.
  EXPECT_ANY_THROW(Notation::ParseLengths<3>("0 1"));
}

}  // namespace
