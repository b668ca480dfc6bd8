// Writes the seeds of MimeSmallFuzz: build/ci/fuzz/MimeSmallSeeds fuzz/seeds/MimeSmall
// Messages with alternatives, attachments, a winmail.dat, nesting, inline images, and signed
// messages (a real detached signature made with the CMS factory, and a "smime.p7s" of garbage).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/CmsFactory.h"
#include "testing/TnefWriter.h"

namespace {

// Standard base64 on one line.
struct Base64 {
  // Each group of three input bytes becomes four characters of the 64-letter alphabet, and a short
  // last group is padded with '='. Example: the single byte 0x4D gives chunk 0x4D0000, whose 6-bit
  // groups 19 and 16 give "TQ", followed by two '=' because there is no second or third byte.
  static std::string Encode(const Platform::Bytes& bytes) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      // Missing second or third bytes count as zero, so the high bits of the chunk are still
      // correct for the characters that are written.
      const uint32_t chunk = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                             (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
      out += alphabet[(chunk >> 18) & 63];
      out += alphabet[(chunk >> 12) & 63];
      // With one byte left, the third and fourth characters are '='; with two bytes left, only the
      // fourth is.
      out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
      out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
  }
};

Platform::Bytes Data(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// Binary mode keeps CR LF and bare LF line ends exactly as written.
void Write(const std::filesystem::path& folder, const std::string& name, const std::string& text) {
  std::ofstream out(folder / name, std::ios::binary);
  out << text;
}

// Builds a multipart/signed message with boundary "s". The given first part is the signed content,
// and the signature text follows as a base64 smime.p7s attachment. Callers pass the same
// first-part text they signed, so a real signature covers exactly those bytes.
std::string Signed(const std::string& first, const std::string& signatureBase64) {
  return "Subject: signed\r\nContent-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=s\r\n\r\n"
         "--s\r\n" + first + "\r\n--s\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\n"
         "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=smime.p7s\r\n\r\n" +
         signatureBase64 + "\r\n--s--\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the seed folder, is required; otherwise usage is printed and the exit
  // code is 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  // Uses CR LF line ends, an encoded-word subject, a quoted-printable windows-1252 part, a base64
  // HTML part, and text after the closing boundary.
  Write(folder, "alternative.eml",
        "From: a@example.com\r\nSubject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nGr=FC=DFe\r\n"
        "--b\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\nPHA+aGk8L3A+\r\n--b--\r\nepilogue\r\n");
  // Uses bare LF line ends, with an HTML part referring to an image by cid, a nested
  // message/rfc822, and an x-uuencode attachment with a size parameter.
  Write(folder, "related.eml",
        "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<img src=\"cid:i1\">\n"
        "--r\nContent-Type: image/png; name=i.png\nContent-ID: <i1>\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
        "--r\nContent-Type: message/rfc822\n\nSubject: inner\n\nbody\n"
        "--r\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=a.bin; size=3\n"
        "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 a.bin\n#86)C\n`\nend\n--r--\n");

  TestSupport::TnefPropertyList html;
  // A Unicode and a binary property go into one MAPI attribute of the TNEF stream, which also
  // carries two small attachments.
  html.Unicode(0x0037, "Body").Binary(0x1013, Data("<b>tnef</b>"));
  const Platform::Bytes tnef = TestSupport::TnefWriter()
                                   .Header()
                                   .Attribute(1, TestSupport::TnefWriter::MapiProperties, html.Build())
                                   .SimpleAttachment("one.txt", Data("1"))
                                   .SimpleAttachment("two.txt", Data("2"))
                                   .Build();
  Write(folder, "winmail.eml",
        "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
        "--m\r\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            Base64::Encode(tnef) + "\r\n--m--\r\n");

  std::string nested = "Content-Type: multipart/mixed; boundary=n0\n\n";
  std::string closing;
  // Each round i opens boundary n<i> and declares n<i+1> for its child, so the root plus 36 levels
  // give 37 nested multiparts around the text leaf.
  for (int i = 0; i < 36; ++i) {
    nested += "--n" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=n" + std::to_string(i + 1) + "\n\n";
    // Prepending puts the innermost close first: after i = 1 the tail reads "--n1--" then
    // "--n0--".
    closing = "--n" + std::to_string(i) + "--\n" + closing;
  }
  Write(folder, "nested.eml", nested + "--n36\nContent-Type: text/plain\n\ndeep\n--n36--\n" + closing);

  const std::string first = "Content-Type: text/plain\r\n\r\nsigned body\r\n";
  TestSupport::CmsFactory factory;
  TestSupport::CmsFactory::SignOptions detached;
  detached.detached = true;
  // A detached signature over the exact bytes of the first part.
  Write(folder, "signed-detached.eml", Signed(first, Base64::Encode(factory.Sign(Data(first), detached))));
  TestSupport::CmsFactory::SignOptions streamed;
  streamed.streamed = true;
  // The same content, signed with the streamed option instead of detached.
  Write(folder, "signed-attached.eml", Signed(first, Base64::Encode(factory.Sign(Data(first), streamed))));
  // The signature text holds '-' and '!', which are outside the base64 alphabet, so no valid
  // signature can come from it.
  Write(folder, "signed-garbage.eml", Signed(first, "MIIBAgYJKoZIhvcNAQcCoIIB8zCCAe8CAQExDzAN-garbage!!"));
  return 0;
}
