/*
 * Guesses a file type from the start of its data. A table of magic prefixes is built once, and the
 * data read as ASCII, with bytes above 0x7F as "?", is compared with each row's MagicText in table
 * order; the first match wins. Rows 0 and 1 are not returned as they are: their data is searched
 * for text that tells Office binary formats, or zip-based formats, apart. When no prefix matches,
 * the lines are scanned for XML, MIME and HTML markers.
 */
#include "msg_reader/support/FileTypeSelector.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/Exception.h"

namespace RivUroraz::Helpers {

namespace {

// Reads two upper-case digits every three characters, so the text must be pairs such as "D0 CF"
// with single separators; lower-case digits would give wrong values.
Platform::Bytes Hex(std::string_view text) {
  Platform::Bytes bytes;
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  // The i + 1 test lets the last pair through without a trailing separator: "50 4B" has size 5,
  // and i = 3 still reads "4B".
  for (size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  }
  return bytes;
}

Platform::Bytes Text(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

Platform::Bytes Concat(Platform::Bytes a, const Platform::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// GetFileTypeFileInfo treats rows 0 and 1 by position, and earlier rows win over later ones, so a
// longer prefix such as "%PDF-1.7" has to come before "%PDF".
std::vector<FileTypeFileInfo> BuildTable() {
  std::vector<FileTypeFileInfo> t;
  t.reserve(115);
  auto add = [&](Platform::Bytes magic, const char* extension, const char* description) {
    t.emplace_back(std::move(magic), extension, description);
  };
  add(Hex("D0 CF 11 E0 A1 B1 1A E1"), "MICROSOFTOFFICE", "Microsoft Office applications (Word, Powerpoint, Excel, Works)");
  add(Hex("50 4B"), "ZIPOROFFICE2007", "Zip or Microsoft Office 2007, 2010 or 2013 document");
  add(Text("%PDF-1.7"), "pdf", "Adobe Portable Document file (version 1.7)");
  add(Text("%PDF-1.6"), "pdf", "Adobe Portable Document file (version 1.6)");
  add(Text("%PDF-1.5"), "pdf", "Adobe Portable Document file (version 1.5)");
  add(Text("%PDF-1.4"), "pdf", "Adobe Portable Document file (version 1.4)");
  add(Text("%PDF-1.3"), "pdf", "Adobe Portable Document file (version 1.3)");
  add(Text("%PDF-1.2"), "pdf", "Adobe Portable Document file (version 1.2)");
  add(Text("%PDF-1.1"), "pdf", "Adobe Portable Document file (version 1.1)");
  add(Text("%PDF-1.0"), "pdf", "Adobe Portable Document file (version 1.0)");
  add(Text("%PDF"), "pdf", "Adobe Portable Document file");
  add(Text("{\\rtf1"), "rtf", "Rich Text Format document");
  add(Hex("C5 00 00 00 00 00 0D"), "cold", "COLD document");
  add(Text("# Microsoft Developer Studio"), "dsp", "Developer Studio project");
  add(Text("dswfile"), "dsp", "Developer Studio workspace");
  add(Text("#!/usr/bin/perl"), "pl", "Perl script");
  add(Text("Paint Shop Pro Image File"), "pspimage", "Paint Shop Pro image");
  add(Text("JASC BROWS FILE"), "jbf", "Paint Shop Pro browser cache");
  add(Hex("00 01 00 00 53 74 61 6E 64 61 72 64 20 4A 65 74 20 44 42"), "mdb", "Access database");
  add(Hex("00 01 00 00 53 74 61 6E 64 61 72 64 20 41 43 45 20 44 42"), "accdb", "Access 2007 database");
  add(Hex("9C CB CB 8D 13 75 D2 11 91 58 00 C0 4F 79 56 A4"), "wab", "Windows address book");
  add(Text("!BD"), "pst", "Outlook personal folders");
  add(Hex("50 4B 03 04 14 00 01 00"), "zip", "ZIP archive");
  add(Text("WinZip"), "zip", "WinZip archive");
  add(Text("PKLITE"), "zip", "PKLITE archive");
  add(Hex("37 7A BC AF 27 1C"), "7z", "7-Zip archive");
  add(Text("PKSFX"), "zip", "Self-extracting ZIP archive");
  add(Hex("1F 8B 08"), "gz", "GZIP archive");
  const Platform::Bytes xml = Text("<?xml version=\"1.0\"?>");
  add(xml, "xml", "Extensible Markup Language document");
  add(Concat(Text("<?xml version=\"1.0\""), Text(" encoding=\"utf-16\"")), "xml", "Extensible Markup Language document (UTF-16)");
  add(Concat(Text("<?xml version=\"1.0\""), Text(" encoding=\"utf-8\"")), "xml", "Extensible Markup Language document (UTF-8)");
  add(Concat(Text("<?xml version=\"1.0\""), Text(" encoding=\"utf-7\"")), "xml", "Extensible Markup Language document (UTF-7)");
  add(Text("Return-Path: "), "eml", "E-mail message");
  add(Hex("46 72 6F 6D 20 3F 3F 3F"), "eml", "E-mail message");
  add(Hex("46 72 6F 6D 20 20 20"), "eml", "E-mail message");
  add(Text("From: "), "eml", "E-mail message");
  add(Hex("4D 4D 00 2B"), "tif", "BigTIFF image (big-endian)");
  add(Hex("4D 4D 00 2A"), "tif", "TIFF image (big-endian)");
  add(Hex("49 49 2A 00"), "tif", "TIFF image (little-endian)");
  add(Text("I I"), "tif", "TIFF image");
  for (const char* version : {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009", "AC1010", "AC1011", "AC1012",
                              "AC1013", "AC1014", "AC1015", "AC1018", "AC1021"}) {
    add(Text(version), "dwg", "AutoCAD drawing");
  }
  for (const char* marker : {"DB", "E0", "E1", "E2", "E3", "E8"}) {
    // With "FF D8 FF " and "E0", for example, Hex gives four bytes FF D8 FF E0.
    add(Hex(std::string("FF D8 FF ") + marker), "jpg", "JPEG image");
  }
  add(Hex("89 50 4E 47"), "png", "Portable Network Graphics");
  add(Hex("2E 52 4D 46 00 00 00 12 00"), "ra", "RealAudio file");
  add(Hex("2E 72 61 FD 00"), "ra", "RealAudio stream");
  add(Text(".REC"), "ivr", "RealPlayer video");
  add(Text(".RMF"), "rm", "RealMedia file");
  add(Text("ID3"), "mp3", "MP3 audio");
  add(Hex("00 01 00 08 00 01 00 01 01"), "img", "Ventura Publisher image");
  add(Hex("50 49 43 54 00 08"), "img", "ChromaGraph image");
  add(Text("SCMI"), "img", "Img Software bitmap");
  add(Text("GIF87a"), "gif", "GIF image (87a)");
  add(Text("GIF89a"), "gif", "GIF image (89a)");
  add(Hex("42 4D"), "BMP", "Bitmap image");
  add(Text("MThd"), "mdi", "MIDI sound");
  add(Hex("45 50"), "mdi", "Document imaging file");
  add(Hex("32 BE"), "wri", "Write document");
  add(Hex("31 BE"), "wri", "Write document");
  for (const char* kind : {"02", "03", "04", "08", "09"}) {
    add(Hex(std::string("1A ") + kind), "arc", "ARC archive");
  }
  add(Hex("45 6C 66 46 69 6C 65 00"), "evtx", "Windows event log (XML)");
  add(Hex("30 00 00 00 4C 66 4C 65"), "evt", "Windows event log");
  add(Hex("00 00 FF FF FF FF"), "hlp", "Windows help file");
  add(Hex("4C 4E 02 00"), "hlp", "Windows help file");
  add(Hex("3F 5F 03 00"), "hlp", "Windows help file");
  add(Text("ITSF"), "chm", "Compiled HTML help");
  add(Text("FWS"), "swf", "Flash movie");
  add(Text("CWS"), "swf", "Compressed Flash movie");
  add(Text("MSCF"), "cab", "Cabinet archive");
  add(Hex("49 53 63 28"), "cab", "InstallShield cabinet");
  add(Text("BEGIN:VCARD"), "vcf", "vCard");
  add(Hex("52 61 72 21 1A 07 00"), "rar", "RAR archive");
  add(Text("-lh"), "lha", "LHA archive");
  add(Text("8BPS"), "psd", "Photoshop image");
  add(Hex("0B 77"), "ac3", "Dolby AC-3 audio");
  add(Hex("1A 45 D5 A3 93 42 82 88 6D 61 74 72 6F 73 6B"), "mkv", "Matroska video");
  add(Text("RIFF"), "avi", "RIFF file (AVI)");
  add(Hex("30 26 B2 75 8E 66 CF 11 A6 D9 00 AA 00 62 CE 6C"), "wmv", "Windows Media video");
  add(Hex("30 26 B2 75 8E 66 CF 11 A6 D9 00 AA 00 62 CE 6C"), "wma", "Windows Media audio");
  add(Text("TAPE"), "bkf", "Windows backup");
  add(Text("Windows Registry Editor Version 5.00"), "reg", "Registry file");
  add(Hex("00 00 00 18 66 74 79 70 33 67 70 35"), "mp4", "MPEG-4 video");
  add(Hex("49 49 1A 00 00 00 48 45 41 50 43 43 44 52 02 00"), "crw", "Canon raw image");
  add(Hex("00 00 00 20 66 74 79 70 4D 34 41 20 00 00 00 00"), "mov", "QuickTime movie");
  add(Hex("4C 00 00 00 01 14 02 00"), "lnk", "Windows shortcut");
  add(Text("REGEDIT"), "reg", "Registry file");
  add(Text("CPTFILE"), "cpt", "Corel Photo-Paint image");
  add(Hex("4A 41 52 43 53 00"), "jar", "JARCS archive");
  add(Hex("46 4F 52 4D 00"), "aiff", "AIFF audio");
  add(Hex("4B 49 00 00"), "shd", "Print spool shadow file");
  add(Hex("46 4C 56 01"), "flv", "Flash video");
  add(Hex("01 0F 00 00"), "mdf", "SQL Server database");
  add(Hex("00 00 02 00"), "cur", "Windows cursor");
  add(Hex("00 00 01 BA"), "vob", "DVD video object");
  add(Hex("00 00 01 00"), "ico", "Windows icon");
  return t;
}

// The data read as ASCII, as the table compares it: bytes above 0x7F are "?".
inline char AsAscii(uint8_t b) { return b > 0x7F ? '?' : static_cast<char>(b); }

// Since both sides map bytes above 0x7F to "?", any such byte of the data matches any such byte of
// the magic, and a data byte 0x3F matches one as well; data shorter than the magic never matches.
bool StartsWithMagic(Platform::ByteSpan data, const std::string& magicText) {
  if (data.size() < magicText.size()) return false;
  for (size_t i = 0; i < magicText.size(); ++i) {
    if (AsAscii(data[i]) != magicText[i]) return false;
  }
  return true;
}

// Ordinal search for an ASCII text without "?", which raw bytes find exactly as the ASCII text would.
bool Contains(Platform::ByteSpan data, std::string_view needle) {
  return std::search(data.begin(), data.end(), needle.begin(), needle.end(),
                     [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); }) != data.end();
}

// Search of a lower-case needle in one line read as lower-cased ASCII.
bool LineContains(Platform::ByteSpan line, std::string_view needle) {
  // Bytes above 0x7F turn into "?", so the "?" of the needle "<?xml" is matched by them too.
  auto lower = [](uint8_t b) {
    char c = AsAscii(b);
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::search(line.begin(), line.end(), needle.begin(), needle.end(),
                     [&](uint8_t b, char c) { return lower(b) == c; }) != line.end();
}

// A result row carries no magic bytes, so its MagicText is empty.
FileTypeFileInfo Result(const char* extension, const char* description) {
  return FileTypeFileInfo({}, extension, description);
}

// Searches the whole data; Word is tried first, so data that also names Excel is still reported as
// Word. With no known name the extension is empty, but a value is still returned.
FileTypeFileInfo OfficeType(Platform::ByteSpan data) {
  if (Contains(data, "Microsoft Office Word")) {
    if (Contains(data, "Word_sjabloon") || Contains(data, "Word_template")) {
      return Result("dot", "Microsoft Word template");
    }
    return Result("doc", "Microsoft Word binary format");
  }
  if (Contains(data, "Microsoft Excel")) return Result("xls", "Microsoft Excel binary format");
  if (Contains(data, "Microsoft Office PowerPoint")) return Result("ppt", "Microsoft PowerPoint binary format");
  if (Contains(data, "Microsoft Visio")) return Result("vsd", "Microsoft Visio binary format");
  return Result("", "Unknown file type");
}

FileTypeFileInfo ArchiveType(Platform::ByteSpan data) {
  // The tests run in order and fall back to a plain zip archive.
  if (Contains(data, "word/_rels/")) return Result("docx", "Microsoft Word open XML document format");
  if (Contains(data, "xl/_rels/workbook")) return Result("xlsx", "Microsoft Excel open XML document format");
  if (Contains(data, "ppt/slides/_rels")) return Result("pptx", "Microsoft PowerPoint open XML document format");
  if (Contains(data, "CHNKWKS")) return Result("wks", "Microsoft Works");
  return Result("zip", "Zip compressed archive");
}

// Lines are split at '\n' alone, so a '\r' stays at the end of a line, which the searches ignore.
// A needle broken by a newline is not found. The first line that has any needle decides, and
// within a line XML wins over MIME and HTML.
std::optional<FileTypeFileInfo> TextType(Platform::ByteSpan data) {
  size_t start = 0;
  // Using <= visits the empty line after a final newline, and with empty data it checks one empty
  // line.
  while (start <= data.size()) {
    const auto* begin = data.data() + start;
    // When start equals the size no search is made, and the empty last line ends the loop.
    const void* newline = start < data.size() ? std::memchr(begin, '\n', data.size() - start) : nullptr;
    const size_t end = newline ? static_cast<size_t>(static_cast<const uint8_t*>(newline) - data.data()) : data.size();
    const Platform::ByteSpan line = data.subspan(start, end - start);
    if (LineContains(line, "<?xml")) return Result("xml", "Extensible Markup Language");
    if (LineContains(line, "mime-version: 1.0")) return Result("eml", "Extended Markup Language");
    if (LineContains(line, "<html")) return Result("htm", "Hypertext Markup Language");
    if (!newline) break;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

// The table is a function-local static, built on the first call; the standard makes that start
// thread-safe, and if BuildTable throws the static stays unbuilt and the next call tries again.
const std::vector<FileTypeFileInfo>& FileTypeSelector::FileTypes() {
  static const std::vector<FileTypeFileInfo> table = [] {
    try {
      return BuildTable();
    } catch (...) {
      throw Platform::TypeInitializationException("RivUroraz.Helpers.FileTypeSelector", std::current_exception());
    }
  }();
  return table;
}

// Data "%PDF-1.4", for example, fails the rows for 1.7 to 1.5 and matches its own row before the
// bare "%PDF".
std::optional<FileTypeFileInfo> FileTypeSelector::GetFileTypeFileInfo(Platform::ByteSpan data) {
  const std::vector<FileTypeFileInfo>& table = FileTypes();
  for (size_t row = 0; row < table.size(); ++row) {
    if (!StartsWithMagic(data, table[row].MagicText())) continue;
    if (row == 0) return OfficeType(data);
    if (row == 1) return ArchiveType(data);
    // Other rows are returned as copies, magic bytes included.
    return table[row];
  }
  // A value comes back for every prefix match; nullopt only when the text scan finds nothing as
  // well.
  return TextType(data);
}

}  // namespace RivUroraz::Helpers
