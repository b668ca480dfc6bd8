/*
 * Builds the twelve coding state machines as constant data. Each model is written as three strings
 * in the notation of StateMachineNotation.h (character length per class, byte ranges with their
 * class, and one row of next states per state), which PackedTables parses and packs during
 * compilation. Make then wraps the packed arrays into a StateMachineModel. constinit forces that
 * whole chain to run at compile time, so a malformed table stops the build. AllStateMachineModels
 * exposes the resulting globals in one fixed order.
 */
#include "charset_detection/models/StateMachineModel.h"

#include <array>

#include "charset_detection/models/StateMachineNotation.h"

namespace CharsetDetection::Core::Models {

namespace {

using Notation::PackedTables;

// Each model: character length per class; byte classes; state rows.

constexpr PackedTables<16, 13> kUtf8(
    "0 1 0 0 0 0 2 3 3 3 4 4 5 5 6 6",
    "00-0D 1, 0E-0F 0, 10-1A 1, 1B 0, 1C-7F 1, 80-83 2, 84-87 3, 88-9F 4, A0-BF 5, C0-C1 0, C2-DF 6, E0 7, "
    "E1-EC 8, ED 9, EE-EF 8, F0 10, F1-F7 11, F8 12, F9-FB 13, FC 14, FD 15, FE-FF 0",
    "(1 0 1 1 1 1 12 10 9 11 8 7 6 5 4 3) (1 x16) (2 x16) (1 1 5 5 5 5 1 1 1 1 1 1 1 1 1 1) "
    "(1 1 1 5 5 5 1 1 1 1 1 1 1 1 1 1) (1 1 7 7 7 7 1 1 1 1 1 1 1 1 1 1) (1 1 1 1 7 7 1 1 1 1 1 1 1 1 1 1) "
    "(1 1 9 9 9 9 1 1 1 1 1 1 1 1 1 1) (1 1 1 1 9 9 1 1 1 1 1 1 1 1 1 1) (1 1 12 12 12 12 1 1 1 1 1 1 1 1 1 1) "
    "(1 1 1 1 1 12 1 1 1 1 1 1 1 1 1 1) (1 1 12 12 12 1 1 1 1 1 1 1 1 1 1 1) (1 1 0 0 0 0 1 1 1 1 1 1 1 1 1 1)");

// The template arguments are the class count and the state count, and ParseRows rejects text with
// another number of rows or another row width, so numbers and strings must change together. For
// example, 10 classes x 7 rows = 70 cells, stored in (70 + 7) / 8 = 9 words.
constexpr PackedTables<10, 7> kCp949(
    "0 1 2 0 1 1 2 2 0 2",
    "00-0D 1, 0E-0F 0, 10-1A 1, 1B 0, 1C-40 1, 41-51 4, 52-5A 5, 5B-60 1, 61-7A 5, 7B-7F 1, 80 0, 81-A0 6, "
    "A1-AC 7, AD-AF 8, B0-C5 7, C6 9, C7-C8 2, C9 3, CA-FD 2, FE 3, FF 0",
    "(1 0 6 1 0 0 3 3 4 5) (1 x10) (2 x10) (1 1 0 0 0 0 0 0 0 0) (1 1 1 1 0 0 0 1 1 1) (1 1 0 0 0 1 1 0 0 0) "
    "(1 1 0 0 1 1 1 0 0 0)");

constexpr PackedTables<4, 4> kEucKr(
    "0 1 2 0",
    "00-0D 1, 0E-0F 0, 10-1A 1, 1B 0, 1C-7F 1, 80-A0 0, A1-AC 2, AD-AF 3, B0-C8 2, C9 3, CA-FE 2, FF 0",
    "(1 0 3 1) (1 1 1 1) (2 2 2 2) (1 1 0 0)");

// "all 0" gives every class a character length of 0, as in all four escape-based models here.
constexpr PackedTables<6, 6> kIso2022Kr(
    "all 0",
    "00 2, 01-1A 0, 1B 1, 1C-23 0, 24 3, 25-28 0, 29 4, 2A-42 0, 43 5, 44-7F 0, 80-FF 2",
    "(0 3 1 0 0 0) (1 x6) (2 x6) (1 1 1 4 1 1) (1 1 1 1 5 1) (1 1 1 1 1 2)");

constexpr PackedTables<6, 6> kEucJp(
    "2 2 2 3 1 0",
    "00-0D 4, 0E-0F 5, 10-1A 4, 1B 5, 1C-7F 4, 80-8D 5, 8E 1, 8F 3, 90-A0 5, A1-DF 2, E0-FE 0, FF 5",
    "(3 4 3 5 0 1) (1 x6) (2 x6) (0 1 0 1 1 1) (1 1 0 1 1 1) (3 1 3 1 1 1)");

constexpr PackedTables<10, 7> kIso2022Jp(
    "all 0",
    "00 2, 01-0D 0, 0E-0F 2, 10-1A 0, 1B 1, 1C-23 0, 24 7, 25-27 0, 28 3, 29-3F 0, 40 6, 41 0, 42 4, 43 0, 44 8, "
    "45-48 0, 49 9, 4A 5, 4B-7F 0, 80-FF 2",
    "(0 3 1 0 0 0 0 0 0 0) (1 x10) (2 x10) (1 1 1 5 1 1 1 4 1 1) (1 1 1 6 2 1 2 1 1 1) (1 1 1 1 2 2 1 1 1 2) "
    "(1 1 1 1 1 1 1 1 2 1)");

constexpr PackedTables<6, 4> kSjis(
    "0 1 1 2 0 0",
    "00-0D 1, 0E-0F 0, 10-1A 1, 1B 0, 1C-3F 1, 40-7E 2, 7F 1, 80-9F 3, A0-DF 2, E0-EC 3, ED-FC 4, FD-FF 0",
    "(1 0 0 3 1 1) (1 x6) (2 x6) (1 1 0 0 0 0)");

constexpr PackedTables<5, 4> kBig5(
    "0 1 1 2 0",
    "00-0D 1, 0E-0F 0, 10-1A 1, 1B 0, 1C-3F 1, 40-7E 2, 7F 1, 80-A0 4, A1-FE 3, FF 0",
    "(1 0 0 3 1) (1 x5) (2 x5) (1 1 0 0 0)");

constexpr PackedTables<7, 6> kEucTw(
    "0 0 1 2 2 2 3",
    "00-0D 2, 0E-0F 0, 10-1A 2, 1B 0, 1C-7F 2, 80-8D 0, 8E 6, 8F-A0 0, A1 3, A2-A7 4, A8-A9 5, AA-C1 1, C2 3, "
    "C3 1, C4-FE 3, FF 0",
    "(1 1 0 3 3 3 4) (1 x7) (2 x7) (1 0 1 0 0 0 1) (1 1 1 1 5 1 1) (1 0 1 0 0 0 1)");

constexpr PackedTables<7, 6> kGb18030(
    "0 1 1 1 1 1 2",
    "00-0D 1, 0E-0F 0, 10-1A 1, 1B 0, 1C-2F 1, 30-39 3, 3A-3F 1, 40-7E 2, 7F 4, 80 5, 81-FE 6, FF 0",
    "(1 0 0 0 0 0 3) (1 x7) (2 x7) (1 1 0 4 1 0 0) (1 1 1 1 1 1 5) (1 1 1 2 1 1 1)");

constexpr PackedTables<6, 7> kHzGb2312(
    "all 0",
    "00 1, 01-1A 0, 1B 1, 1C-7A 0, 7B 4, 7C 0, 7D 5, 7E 2, 7F 0, 80-FF 1",
    "(0 1 3 0 0 0) (1 x6) (2 x6) (1 1 0 0 4 1) (5 1 6 1 5 5) (4 1 4 1 4 4) (4 1 4 1 4 2)");

// Classes 5 to 8 belong to no byte: the machine never reaches Confirmed.
constexpr PackedTables<9, 7> kIso2022Cn(
    "all 0",
    "00 2, 01-1A 0, 1B 1, 1C-28 0, 29 3, 2A-42 0, 43 4, 44-7F 0, 80-FF 2",
    "(0 3 1 0 0 0 0 0 0) (1 x9) (2 x9) (1 1 1 4 1 1 1 1 2) (1 1 1 1 5 6 1 1 1) (1 1 1 1 1 1 2 1 1) "
    "(1 1 1 1 1 1 1 2 1)");

// Field order follows the StateMachineModel aggregate. classFactor (the width of one state row)
// and stateCount (the number of rows) come from the template arguments, so they match the parsed
// tables.
template <size_t Classes, size_t States>
constexpr StateMachineModel Make(const PackedTables<Classes, States>& tables, std::string_view name) {
  // charLenTable views the lengths inside the namespace-scope tables, which have static storage
  // duration, so the span stays valid for the whole program.
  return StateMachineModel{BitPackage(tables.classes), static_cast<int>(Classes), BitPackage(tables.states),
                           tables.charLengths, name, static_cast<int>(States)};
}

}  // namespace

// constinit requires constant initialization, so a parse error thrown inside PackedTables fails
// compilation. Other translation units reading these externs during their own static
// initialization see them already built.
constinit const StateMachineModel UTF8_SMModel = Make(kUtf8, "utf-8");
constinit const StateMachineModel CP949SMModel = Make(kCp949, "cp949");
constinit const StateMachineModel EUCKRSMModel = Make(kEucKr, "euc-kr");
constinit const StateMachineModel Iso_2022_KR_SMModel = Make(kIso2022Kr, "iso-2022-kr");
constinit const StateMachineModel EUCJPSMModel = Make(kEucJp, "euc-jp");
constinit const StateMachineModel Iso_2022_JP_SMModel = Make(kIso2022Jp, "iso-2022-jp");
constinit const StateMachineModel SJIS_SMModel = Make(kSjis, "shift-jis");
constinit const StateMachineModel BIG5SMModel = Make(kBig5, "big5");
constinit const StateMachineModel EUCTWSMModel = Make(kEucTw, "euc-tw");
constinit const StateMachineModel GB18030_SMModel = Make(kGb18030, "gb18030");
constinit const StateMachineModel HZ_GB_2312_SMModel = Make(kHzGb2312, "hz-gb-2312");
constinit const StateMachineModel Iso_2022_CN_SMModel = Make(kIso2022Cn, "iso-2022-cn");

std::span<const StateMachineModel* const> AllStateMachineModels() noexcept {
  // The pointers follow the header's declaration order, and the returned span views this static
  // array, so it stays valid for the program's lifetime.
  static constexpr std::array<const StateMachineModel*, 12> kAll = {
      &UTF8_SMModel, &CP949SMModel,    &EUCKRSMModel,       &Iso_2022_KR_SMModel,
      &EUCJPSMModel, &Iso_2022_JP_SMModel, &SJIS_SMModel,   &BIG5SMModel,
      &EUCTWSMModel, &GB18030_SMModel, &HZ_GB_2312_SMModel, &Iso_2022_CN_SMModel,
  };
  return kAll;
}

}  // namespace CharsetDetection::Core::Models
