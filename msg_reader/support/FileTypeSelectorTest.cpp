/*
 * Checks FileTypeSelector against its table and sample contents: TableRows pins the table's size
 * and a few rows by position, and Recognises runs each case through GetFileTypeFileInfo and
 * compares presence, extension and description.
 */
#include "msg_reader/support/FileTypeSelector.h"

#include <gtest/gtest.h>

namespace {

using RivUroraz::Helpers::FileTypeSelector;

// Copies the characters as raw bytes, so escapes such as "\xE9" and "\x03" reach the selector
// unchanged.
Platform::Bytes B(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// Appends text after a binary prefix, used to follow the OLE magic with the texts that the
// refinement searches for.
Platform::Bytes Join(Platform::Bytes a, std::string_view text) {
  a.insert(a.end(), text.begin(), text.end());
  return a;
}

TEST(FileTypeSelector, TableRows) {
  const auto& table = FileTypeSelector::FileTypes();
  // Rows are tried in order, so the index-based checks below fail if a row is inserted or moved.
  ASSERT_EQ(table.size(), 115u);
  EXPECT_EQ(table[0].Description(), "Microsoft Office applications (Word, Powerpoint, Excel, Works)");
  EXPECT_EQ(table[1].Description(), "Zip or Microsoft Office 2007, 2010 or 2013 document");
  EXPECT_EQ(table[2].Description(), "Adobe Portable Document file (version 1.7)");
  EXPECT_EQ(table[59].Description(), "Portable Network Graphics");
  // A high byte in a magic is stored as "?", the same way data bytes above 0x7F are read, so the
  // mbox case "From \xE9\xE9\xE9" matches this row.
  EXPECT_EQ(table[33].MagicText(), "From ???");
  EXPECT_EQ(table[114].Extension(), "ico");
}

TEST(FileTypeSelector, Recognises) {
  const Platform::Bytes ole = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  struct Case {
    const char* name;
    Platform::Bytes data;
    std::optional<std::string> extension;
    std::string description;
  };
  // Lines are lower-cased before the text check, so "<HTML" and "MIME-Version" match, and
  // "<\xBFxml" reads as "<?xml". An OLE header with no known text still gives an empty extension
  // rather than no result.
  const std::vector<Case> cases = {
      {"Word template", Join(ole, "..Microsoft Office Word..Word_template.."), "dot", "Microsoft Word template"},
      {"Word document", Join(ole, "..Microsoft Office Word.."), "doc", "Microsoft Word binary format"},
      {"Excel", Join(ole, "Microsoft Excel"), "xls", "Microsoft Excel binary format"},
      {"unknown OLE", ole, "", "Unknown file type"},
      {"xlsx", B("PK\x03\x04....xl/_rels/workbook.xml.rels"), "xlsx", "Microsoft Excel open XML document format"},
      {"zip", B("PK\x03\x04\x14\x00\x01\x00 nothing known"), "zip", "Zip compressed archive"},
      {"PDF 1.5", B("%PDF-1.5\n..."), "pdf", "Adobe Portable Document file (version 1.5)"},
      {"PDF 2.0", B("%PDF-2.0\n..."), "pdf", "Adobe Portable Document file"},
      {"mbox line", B("From \xE9\xE9\xE9 rest"), "eml", "E-mail message"},
      {"PNG", {0x89, 0x50, 0x4E, 0x47, 0x0D}, "png", "Portable Network Graphics"},
      {"HTML on line two", B("hello\n<HTML><body>"), "htm", "Hypertext Markup Language"},
      {"XML with a high byte for ?", B("x\n<\xBFxml version"), "xml", "Extensible Markup Language"},
      {"MIME text", B("a\r\nMIME-Version: 1.0\r\n"), "eml", "Extended Markup Language"},
      {"plain text", B("just text\nmore text"), std::nullopt, ""},
      {"empty", {}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = FileTypeSelector::GetFileTypeFileInfo(c.data);
    // Presence is compared first, so a missing result stops the case before it is dereferenced.
    ASSERT_EQ(info.has_value(), c.extension.has_value());
    if (!info) continue;
    EXPECT_EQ(info->Extension(), *c.extension);
    EXPECT_EQ(info->Description(), c.description);
  }
}

}  // namespace
