/*
 * Checks UUEncode::Decode on a full begin/end block, CR LF line ends, a short final group, empty
 * input and two kinds of damage.
 */
#include "msg_reader/mime/UUEncode.h"

#include <gtest/gtest.h>

namespace {

using RivUroraz::Mime::Decode::UUEncode;

Platform::Bytes B(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

TEST(UUEncode, Decodes) {
  EXPECT_EQ(UUEncode::Decode(B("begin 644 cat.txt\n#0V%T\n`\nend\n")), B("Cat"));
  EXPECT_EQ(UUEncode::Decode(B("$0V%T80``\r\n")), B("Cata"));
  // The count '"' is 34 - 32 = 2, so only two of the group's three bytes are kept.
  EXPECT_EQ(UUEncode::Decode(B("\"0V%T\n")), B("Ca"));
  EXPECT_EQ(UUEncode::Decode({}), Platform::Bytes{});
  EXPECT_EQ(UUEncode::Decode(B("#0V")), Platform::Bytes{});            // shorter than its count
  EXPECT_EQ(UUEncode::Decode(B("#0V\xC3%T\n")), Platform::Bytes{});    // a byte above 127
}

}  // namespace
