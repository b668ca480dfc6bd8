// Writes the seed files of MsgOpenFuzz with the message builder (small messages that reach each
// loading path: recipients and named properties, an RTF body with an inline picture, an HTML body
// as bytes, an OLE object, an embedded message, a winmail.dat, a signed-message class):
//   build/ci/fuzz/MsgOpenSeeds fuzz/seeds/MsgOpen
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/LzfuCompressor.h"
#include "testing/MessageBuilder.h"
#include "testing/TnefWriter.h"

namespace {

using TestSupport::MessageBuilder;
using TestSupport::MsgStorageBuilder;

// Writes the builder's bytes, replacing any earlier file, and prints the size to stdout.
void Save(const std::filesystem::path& folder, const char* name, const MessageBuilder& builder) {
  const Platform::Bytes bytes = builder.Bytes();
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s: %zu bytes\n", name, bytes.size());
}

Platform::Bytes BytesOf(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

}  // namespace

// Each block below uses its own MessageBuilder, so every seed is a separate message.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  {
    MessageBuilder builder;
    MsgStorageBuilder& root = builder.Root();
    // The last string mixes CR LF and bare LF line ends.
    root.SetString(0x001A, "IPM.Note").SetString(0x0037, "Note").SetString(0x1000, "a\r\nb\n");
    root.SetString(0x0C1F, "ada@example.org").SetFileTime(0x0039, 132000000000000000);
    root.AddRecipient().SetString(0x3003, "to@example.org").SetInt32(0x0C15, 1);
    // A second recipient with a different set of properties from the first.
    root.AddRecipient().SetString(0x3002, "EX").SetString(0x39FE, "ex@example.org").SetInt32(0x3905, 7);
    // The tag comes from the named-property map, so this property is stored under a string name
    // rather than a fixed tag.
    root.SetString(builder.NamedProperties().AddString("Keywords"), "k");
    // The transport header text ends with an empty line.
    builder.SetTransportHeaders("From: a <a@example.org>\r\nDate: Tue, 3 Mar 2020 10:15:00 +0000\r\n\r\n");
    Save(folder, "note-recipients-named", builder);
  }
  {
    MessageBuilder builder;
    // RTF carrying HTML in htmltag groups, including an img that refers to cid:i and a \'e9
    // escape. It is stored as binary after compression by LzfuCompressor.
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag64 <p>}caf\\'e9{\\*\\htmltag64 <img src=\"cid:i\">}}";
    builder.Root().SetBinary(0x1009, TestSupport::LzfuCompressor::Compress(rtf));
    builder.Root().AddAttachment().SetString(0x3707, "i.png").SetString(0x3712, "i").SetBinary(0x3701, {0x89, 'P', 'N', 'G'});
    // Two attachments carry content ids i and j. Only i is named by the img tag, and j's data is a
    // single byte.
    builder.Root().AddAttachment().SetString(0x3707, "j.png").SetString(0x3712, "j").SetBinary(0x3701, {1});
    Save(folder, "rtf-html-inline", builder);
  }
  {
    MessageBuilder builder;
    // The HTML body is given as bytes whose last byte, 0x80, is above ASCII, next to an int32
    // property set to 1252.
    builder.Root().SetInt32(0x3FDE, 1252).SetBinary(0x1013, {'<', 'b', '>', 0x80});
    MsgStorageBuilder& ole = builder.Root().AddAttachment();
    ole.SetInt32(0x3705, 6).SetString(0x3001, "Doc");
    // An object storage holding a CONTENTS stream that begins with "%PDF-1.4".
    ole.AddObjectStorage().AddRawStream("CONTENTS", BytesOf("%PDF-1.4\nx"));
    MsgStorageBuilder& picture = builder.Root().AddAttachment();
    picture.SetInt32(0x3705, 6).SetInt32(0x370B, 2);
    Platform::Bytes presentation(40, 0);
    // Forty zero bytes followed by the PNG file signature form the presentation stream of the
    // second object.
    presentation.insert(presentation.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    picture.AddObjectStorage().AddRawStream("\x02OlePres000", presentation);
    Save(folder, "html-bytes-ole", builder);
  }
  {
    MessageBuilder builder;
    MsgStorageBuilder& attachment = builder.Root().AddAttachment();
    attachment.SetInt32(0x3705, 5).SetString(0x3707, "inner.msg");
    // The embedded message has its own attachment, so reading recurses one level further.
    MsgStorageBuilder& inner = attachment.AddEmbeddedMessage();
    inner.SetString(0x0037, "inner").SetString(0x1000, "inner body");
    inner.AddAttachment().SetString(0x3707, "deep.txt").SetBinary(0x3701, BytesOf("deep"));
    // A winmail.dat attachment whose data is a TNEF stream with a header, a version and one simple
    // attachment.
    builder.Root().AddAttachment().SetString(0x3707, "winmail.dat").SetBinary(
        0x3701, TestSupport::TnefWriter().Header().Version().SimpleAttachment("t.txt", BytesOf("tnef")).Build());
    Save(folder, "embedded-winmail", builder);
  }
  {
    MessageBuilder builder;
    builder.Root().SetString(0x001A, "IPM.Note.SMIME.MultipartSigned");
    // Under the message class set above, the smime.p7m attachment holds plain MIME text: a
    // multipart/mixed with a text part and an attachment part.
    builder.Root().AddAttachment().SetString(0x3707, "smime.p7m").SetBinary(
        0x3701, BytesOf("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
                        "--b\r\nContent-Type: text/plain; name=n.txt\r\nContent-Disposition: attachment\r\n\r\nn\r\n--b--\r\n"));
    Save(folder, "clear-signed-class", builder);
  }
  return 0;
}
