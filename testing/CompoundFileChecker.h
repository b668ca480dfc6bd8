// File: testing/CompoundFileChecker.h
//
// The compound-file structure checker: reads a file (versions 3 and 4) with its own code, written
// apart from storage/, and lists every rule it breaks. Tests run it over files the library wrote.
// It checks that
//  - the header is well formed and its FAT and DIFAT counts match what the header's 109 slots and
//    the DIFAT chain hold (unused slots Free, the chain ending in EndOfChain);
//  - FAT sectors are marked FATSECT and DIFAT sectors DIFSECT in the FAT, and nothing else is;
//  - the directory, the mini FAT, the mini stream and every stream reachable from the root follow
//    proper chains (regular links inside the file, ending in EndOfChain), and no sector or mini
//    sector belongs to two chains;
//  - every entry's size fits its chain exactly (ceil(size / unit) sectors), the mini FAT chain has
//    MiniFatSectorTotal sectors, and every mini sector in use lies inside the mini stream;
//  - no used FAT or mini FAT entry is left outside the chains (the range-lock sector of a version 4
//    file past 0x7FFFFF00 excepted, which must then be reserved);
//  - with `expectTrimmed`, the file ends exactly at the end of its last used sector.
//
// Example:
//   std::vector<std::string> problems = TestSupport::CheckCompoundFile(stream, /*expectTrimmed=*/true);
//   EXPECT_TRUE(problems.empty()) << TestSupport::Describe(problems);
#pragma once

#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace TestSupport {

// The problems found, in the order met; empty for a sound file. The stream's position changes.
std::vector<std::string> CheckCompoundFile(Platform::Stream& file, bool expectTrimmed = false);
std::vector<std::string> CheckCompoundFile(const Platform::Bytes& file, bool expectTrimmed = false);

// One problem per line, for a test's failure message.
std::string Describe(const std::vector<std::string>& problems);

}  // namespace TestSupport
