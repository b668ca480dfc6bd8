// File: msg_reader/support/FileTypeSelector.h
//
// FileTypeSelector: tells the type of OLE attachment contents from their first bytes (115 rows of
// magic bytes, tried in order), with a closer look inside Office and ZIP files and a line-by-line
// text check when no magic matches.
//
// The data is compared as ASCII text with every byte above 0x7F read as "?", ordinally and in place:
// nothing is copied, and the text check scans line by line until a line decides.
//
// Example:
//   auto info = RivUroraz::Helpers::FileTypeSelector::GetFileTypeFileInfo(contents);
//   if (info) name += info->Extension();
#pragma once

#include <optional>
#include <vector>

#include "msg_reader/support/FileTypeFileInfo.h"
#include "platform/Bytes.h"

namespace RivUroraz::Helpers {

class FileTypeSelector {
 public:
  // GetFileTypeFileInfo: the first row whose magic starts the data; rows 1 (OLE) and 2 ("PK") are
  // refined by the texts inside ("doc", "dot", "xls", "ppt", "vsd" or no extension; "docx",
  // "xlsx", "pptx", "wks" or "zip"). Without a match, the first line holding "<?xml",
  // "mime-version: 1.0" or "<html" (lines lower-cased) gives "xml", "eml" or "htm"; otherwise none.
  static std::optional<FileTypeFileInfo> GetFileTypeFileInfo(Platform::ByteSpan data);

  // The table, built on first use (TypeInitializationException if that fails).
  static const std::vector<FileTypeFileInfo>& FileTypes();
};

}  // namespace RivUroraz::Helpers
