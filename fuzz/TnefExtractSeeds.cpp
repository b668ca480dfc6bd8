// Writes the seeds of TnefExtractFuzz with the TNEF fixture writer:
//   build/ci/fuzz/TnefExtractSeeds fuzz/seeds/TnefExtract
// (The real-world streams of ../shared/corpus/tnef make good extra seed folders when fuzzing.)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/TnefWriter.h"

namespace {

using TestSupport::TnefPropertyList;
using TestSupport::TnefWriter;

// Copies the text's bytes only, with no terminator, for binary property values and attachment
// data.
Platform::Bytes Data(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

void Write(const std::filesystem::path& folder, const std::string& name, const Platform::Bytes& bytes) {
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Creates the folder and any missing parents, so a fresh checkout can write its seeds without a
  // setup step.
  std::filesystem::create_directories(folder);

  TnefPropertyList message;
  message.Unicode(0x0037, "Subject: <html>").Binary(0x1013, Data("<p>body</p>")).FileTime(0x3007, 132000000000000000)
      .AppTime(0x3008, 43525.5);
  // Holds one property of many value kinds, named and numbered, single and multi-valued, so the
  // reader's branch for each kind has a seed to mutate from.
  TnefPropertyList attachment;
  attachment.NamedString(TnefPropertyList::SampleGuid(), "Name").Unicode(0x8000, "x")
      .NamedNumeric(TnefPropertyList::SampleGuid(), 0x8233).MultiInt32(0x8001, {1, 2, 3})
      .Unicode(0x3707, "report.pdf")
      .String8(0x3704, "REPORT.PDF")
      .Int32(0x0E20, 4)
      .Unicode(0x370E, "application/pdf")
      .Unicode(0x3712, "cid@example")
      .Unicode(0x3713, "http://example.com/report.pdf")
      .Unicode(0x3711, "http://example.com/")
      .Int32(0x3714, 4)
      .Unicode(0x3716, "attachment; filename=report.pdf")
      .Bool(0x0001, true)
      .Float(0x0002, 1.5f)
      .Double(0x0003, 2.5)
      .Currency(0x0004, 5)
      .Int64(0x0005, 6)
      .Error(0x0006, 7)
      .Int16(0x0007, 8)
      .ClassId(0x0008, TnefPropertyList::SampleGuid())
      .MultiUnicode(0x0009, {"a", "bc"});
  // A well-formed stream: header, version, code page, message class and message properties, then
  // one attachment that carries the property list above.
  Write(folder, "full", TnefWriter()
                            .Header()
                            .Version()
                            .Codepage(1252)
                            .Attribute(1, TnefWriter::MessageClass, TnefWriter::Text("IPM.Note"))
                            .Attribute(1, TnefWriter::MapiProperties, message.Build())
                            .SimpleAttachment("REPORT~1.PDF", Data("%PDF-1.4"), attachment)
                            .Build());

  TnefPropertyList late;
  late.Unicode(0x3707, "late.txt").Binary(0x3701, Data("again"));
  // Puts the attachment's data before its title and properties. Both dates go through the same
  // writer: the creation date is 29 February 2020, and the modify date has 13 as its month.
  Write(folder, "data-first", TnefWriter()
                                  .Header()
                                  .Attribute(2, TnefWriter::AttachRenderData, TnefWriter::RenderData())
                                  .Attribute(2, TnefWriter::AttachData, Data("first"))
                                  .Attribute(2, TnefWriter::AttachTitle, TnefWriter::Text("LATE~1.TXT"))
                                  .Attribute(2, TnefWriter::AttachCreateDate, TnefWriter::Date(2020, 2, 29, 1, 2, 3))
                                  .Attribute(2, TnefWriter::AttachModifyDate, TnefWriter::Date(2020, 13, 1, 1, 2, 3))
                                  .Attribute(2, TnefWriter::Attachment, late.Build())
                                  .Build());

  // Passes non-default arguments to Header, Version and the attribute's last parameter, so the
  // stream does not match the writer's defaults.
  Write(folder, "bad-checksum-and-version",
        TnefWriter().Header(0x12345678).Version(2).Attribute(1, TnefWriter::MessageClass, TnefWriter::Text("x"), 1).Build());
  // The data attribute claims 0x7FFFFFFF bytes but carries four. The fuzz target then reads this
  // seed with lengths checked against a seekable input, or in bounded pieces when the first byte
  // is odd.
  Write(folder, "claims-too-much", TnefWriter()
                                       .Header()
                                       .Attribute(2, TnefWriter::AttachRenderData, {})
                                       .AttributeClaiming(2, TnefWriter::AttachData, 0x7FFFFFFF, Data("abcd"))
                                       .Build());
  TnefPropertyList nulls;
  // The property's value is four raw bytes with nothing after them.
  nulls.Raw(0x1001, 0x6000, Platform::Bytes{0xFF, 0xFF, 0xFF, 0x7F});
  Write(folder, "many-nulls", TnefWriter().Header().Attribute(1, TnefWriter::MapiProperties, nulls.Build()).Build());
  return 0;
}
