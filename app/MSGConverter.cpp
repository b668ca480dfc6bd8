/*
 * Converts one Outlook .msg file into a MIME .eml file. ConvertMsgToEml checks that the path is a
 * regular file that starts with the compound-file signature, then opens it through MessageOpener.
 * LoadBodies chooses one body, and BuildMessage adds the sender, recipients, subject, date, body
 * and each attachment before the result is written to the target. Attached Outlook messages go
 * through BuildMessage again, with a nested Output that prints only attachment failures and a
 * depth counter that stops the recursion. Failures along the way become printed lines and a result
 * of none, and ReaderRelease disposes the reader on every return.
 */
#include "app/MSGConverter.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <variant>

#include "app/MessageOpener.h"
#include "mime/BodyBuilder.h"
#include "mime/ContentDisposition.h"
#include "mime/ContentEncoding.h"
#include "mime/ContentType.h"
#include "mime/FormatOptions.h"
#include "mime/MailboxAddress.h"
#include "mime/MimeContent.h"
#include "mime/MimeMessage.h"
#include "mime/MimePart.h"
#include "mime/ParameterList.h"
#include "mime/ParserOptions.h"
#include "msg_reader/outlook/Attachment.h"
#include "msg_reader/outlook/Message.h"
#include "msg_reader/support/FileManager.h"
#include "msg_reader/support/StaticRegex.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Console.h"
#include "platform/CultureInfo.h"
#include "platform/DateTimeOffset.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Guid.h"
#include "platform/MemoryStream.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace Quillon::MSGConverter {
namespace {

using OutlookMessage = RivUroraz::Outlook::Storage::Message;
using OutlookAttachment = RivUroraz::Outlook::Storage::Attachment;

// The eight leading bytes that IsValidMsgFile compares with the start of the file.
constexpr std::array<uint8_t, 8> kMsgSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The body used when neither an HTML nor a plain-text body could be read.
constexpr std::string_view kNoContentText = "(No content - original message might be in unsupported format)";

// Set only when registration succeeds, so a failed registration is tried again, with its warning
// lines, on the next conversion.
bool encodingsRegistered = false;

// Shared by AttachmentFailure for attached messages and by BuildMessage's per-attachment catch.
constexpr std::string_view kAttachmentWarning = " - Warning: Could not process attachment: ";

// Where the lines of one conversion go. The conversion of an attached message prints none of its
// own lines; a failure that costs it an attachment is still reported, as the attachment warning of
// the message it is attached to, with the failure's message.
// One line on standard output. A line that cannot be written (a full device, an I/O error) is lost:
// the conversion goes on, since the .eml it writes is what the user asked for.
void PrintLine(std::string_view text) {
  // Only IOException is swallowed; any other exception from the writer reaches the caller.
  try {
    Platform::Console::Out()->WriteLine(text);
  } catch (const Platform::IOException&) {
  }
}

// Decides what a conversion prints: ordinary lines only for the top-level message, attachment
// failures at every depth.
class Output {
 public:
  explicit Output(bool nested) noexcept : nested_(nested) {}
  // Line: printed for the top-level message only.
  void Line(std::string_view text) const {
    if (!nested_) Print(text);
  }
  // AttachmentFailure: `prefix` and the message for the top-level message; the attachment warning
  // and the message for an attached one.
  void AttachmentFailure(std::string_view prefix, const std::string& message) const {
    // Example: in an attached message, unreadable attachment data prints " - Warning: Could not
    // process attachment: " plus the error, instead of the data-read prefix used at the top level.
    Print(std::string(nested_ ? kAttachmentWarning : prefix) + message);
  }

 private:
  static void Print(std::string_view text) { PrintLine(text); }
  bool nested_;
};

// Blankness is judged after Trim, so names and addresses made only of whitespace count as missing.
bool IsBlank(std::string_view text) noexcept { return Platform::Trim(text).empty(); }

std::string Trimmed(std::string_view text) { return std::string(Platform::Trim(text)); }

std::string MessageOf(const std::exception_ptr& error) { return Platform::ExceptionMessage(error); }

std::string FileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Replaces the last extension, so "a.b.msg" becomes "a.b.eml"; a path without one, such as "mail",
// gets ".eml" appended.
std::string DefaultOutputPath(const std::string& msgPath) {
  std::filesystem::path path(msgPath);
  if (path.has_extension()) {
    path.replace_extension(".eml");
    return path.string();
  }
  return msgPath + ".eml";
}

// The bodies chosen while loading: at most one of them is kept.
struct Bodies {
  std::optional<std::string> html;
  std::optional<std::string> text;
};

// HTML is tried first and wins when non-empty. Plain text is read only when there is no HTML, and
// an empty string counts as no body. A read that throws becomes a warning line and the next option
// is tried, so the result can hold neither body.
Bodies LoadBodies(const OutlookMessage& message, const Output& out) {
  Bodies bodies;
  try {
    std::optional<std::string> html = message.BodyHtml();
    if (html && !html->empty()) {
      bodies.html = std::move(html);
      out.Line(" - Body: Using HTML (or RTF converted to HTML)");
    }
  } catch (...) {
    out.Line(" - Warning: Could not read BodyHtml: " + MessageOf(std::current_exception()));
  }
  if (!bodies.html) {
    try {
      const std::string& text = message.BodyText();
      if (!text.empty()) {
        bodies.text = text;
        out.Line(" - Body: Using plain text");
      }
    } catch (...) {
      out.Line(" - Warning: Could not read BodyText: " + MessageOf(std::current_exception()));
    }
  }
  if (!bodies.html && !bodies.text) out.Line(" - Warning: Could not extract any body content from the message");
  return bodies;
}

// Every address is built with UTF-8 for its display name.
std::shared_ptr<Missive::MailboxAddress> Mailbox(const std::string& name, const std::string& address) {
  return std::make_shared<Missive::MailboxAddress>(Platform::Encoding::UTF8(), name, address);
}

void AddSender(const OutlookMessage& source, Missive::MimeMessage& message, const Output& out) {
  const auto& sender = source.Sender();
  bool added = false;
  std::string address = Trimmed(ExtractEmailFromString(sender.Email).value_or(""));
  std::string name = Trimmed(sender.DisplayName);
  // A display name containing "per conto di:" in any case (lowered through the current culture)
  // keeps only what follows its first colon, so "Office per conto di: Desk" becomes "Desk".
  if (Platform::CultureInfo::CurrentCulture().ToLower(name).find("per conto di:") != std::string::npos) {
    name = Trimmed(std::string_view(name).substr(name.find(':') + 1));
  }
  // A sender with no usable address, or whose mailbox is refused, falls back to "Unknown Sender"
  // with the placeholder address.
  if (!IsBlank(address)) {
    try {
      // A blank display name is replaced by the address itself.
      message.From().Add(Mailbox(IsBlank(name) ? address : name, address));
      added = true;
    } catch (...) {
      out.Line(" - Warning: Could not add sender '" + address + "': " + MessageOf(std::current_exception()));
    }
  }
  if (!added) {
    out.Line(" - Using default sender");
    message.From().Add(Mailbox("Unknown Sender", std::string(PlaceholderAddress)));
  }
}

void AddRecipients(const OutlookMessage& source, Missive::MimeMessage& message, const Output& out) {
  // Recipients without an extractable address are skipped without a line.
  for (const auto& recipient : source.Recipients()) {
    std::string address = Trimmed(ExtractEmailFromString(recipient->Email()).value_or(""));
    if (IsBlank(address)) continue;
    try {
      std::string name = IsBlank(recipient->DisplayName()) ? address : recipient->DisplayName();
      try {
        // Kind 2 goes to Cc, 3 to Bcc, and anything else to To; an absent kind counts as 1, that
        // is, To.
        int32_t type = recipient->Type().value_or(1);
        Missive::InternetAddressList& list = type == 2 ? message.Cc() : type == 3 ? message.Bcc() : message.To();
        list.Add(Mailbox(name, address));
      } catch (...) {
        // If reading the kind or adding to that list throws, the recipient is tried once more on
        // To; only a second failure becomes a warning.
        message.To().Add(Mailbox(name, address));
      }
    } catch (...) {
      out.Line(" - Warning: Could not add recipient: " + MessageOf(std::current_exception()));
    }
  }
  // A message left without any recipient gets one placeholder To, so the .eml always has an
  // addressee.
  if (message.To().Count() == 0 && message.Cc().Count() == 0 && message.Bcc().Count() == 0) {
    message.To().Add(Mailbox("Unknown", std::string(PlaceholderAddress)));
  }
}

std::string MadeUpAttachmentName() {
  // Format "D" is the hyphenated form, so the first eight characters are the hex digits before the
  // first hyphen, as in "attachment_3f2a9c1d".
  return "attachment_" + Platform::Guid::NewGuid().ToString("D").substr(0, 8);
}

// An ordinary attachment: the name (or a made-up one) and the bytes, wrapped without a copy.
void AddOrdinary(Missive::BodyBuilder& builder, const std::optional<std::string>& fileName,
                 const Platform::SharedBytes& data, const Output& out) {
  // A missing or blank name gets a made-up one, so every ordinary attachment is named.
  std::string name = fileName && !IsBlank(*fileName) ? *fileName : MadeUpAttachmentName();
  builder.FileAttachments().Add(name, data);
  out.Line(" - Attachment: " + name);
}

// An inline resource of the HTML body; false when its content id is refused (nothing can refer to
// it then, so the caller adds it as an ordinary attachment).
bool AddInline(Missive::BodyBuilder& builder, const std::optional<std::string>& mimeType,
               const std::optional<std::string>& contentId, const std::optional<std::string>& fileName,
               const Platform::SharedBytes& data) {
  std::shared_ptr<Missive::ContentType> contentType;
  // A blank MIME type, or one the parser rejects with a Platform::Exception, falls back to
  // application/octet-stream.
  if (mimeType && !IsBlank(*mimeType)) {
    try {
      contentType = Missive::ContentType::Parse(*Missive::ParserOptions::Default(), *mimeType);
    } catch (const Platform::Exception&) {
      contentType = nullptr;
    }
  }
  if (!contentType) {
    contentType = Missive::ContentType::Parse(*Missive::ParserOptions::Default(), "application/octet-stream");
  }
  auto part = std::make_shared<Missive::MimePart>(contentType);
  // A refused content id returns before the part is added to the builder, so the part is
  // discarded.
  if (contentId && !IsBlank(*contentId)) {
    try {
      part->SetContentId(*contentId);
    } catch (const Platform::ArgumentException&) {
      return false;
    }
  }
  // The data is stored base64 with an inline disposition, and the file name is set only when
  // present.
  part->SetPayload(std::make_shared<Missive::MimeContent>(std::make_shared<Platform::MemoryStream>(data)));
  part->SetContentTransferEncoding(Missive::ContentEncoding::Base64);
  part->SetContentDisposition(std::make_shared<Missive::ContentDisposition>("inline"));
  if (fileName && !IsBlank(*fileName)) part->SetFileName(*fileName);
  builder.InlineResources().Add(part);
  return true;
}

// Declared ahead because BuildMessage and AddEmbedded call each other for attached messages.
std::shared_ptr<Missive::MimeMessage> BuildMessage(const OutlookMessage& source, const Bodies& bodies,
                                                    const Output& out, int depth);

// An attached Outlook message, converted in full and attached as message/rfc822.
void AddEmbedded(Missive::BodyBuilder& builder, const OutlookMessage& embedded, int depth, const Output& out) {
  // The top message is built at depth 0, and a message attached at level k is built at depth k.
  // Levels 1 through 8 are therefore converted and a ninth is refused; the throw is caught by
  // BuildMessage's attachment loop.
  if (depth >= MaxEmbeddedDepth) {
    throw Platform::InvalidOperationException("The attached message is nested too deeply.");
  }
  // The inner conversion prints none of its lines; its failures surface through this nested Output
  // as attachment warnings.
  Output nested(true);
  std::shared_ptr<Missive::MimeMessage> inner = BuildMessage(embedded, LoadBodies(embedded, nested), nested, depth + 1);
  // The name is the subject with invalid file-name characters removed; an empty result becomes
  // "attached_message", and ".eml" is added either way.
  std::string name = Trimmed(RivUroraz::Helpers::FileManager::RemoveInvalidFileNameChars(embedded.Subject()));
  if (name.empty()) name = "attached_message";
  name += ".eml";
  auto part = std::make_shared<Missive::MessagePart>("rfc822");
  part->SetEmbeddedMessage(inner);
  // The same name goes into both the content type and the disposition.
  part->ContentTypeValue()->SetName(name);
  auto disposition = std::make_shared<Missive::ContentDisposition>("attachment");
  disposition->SetFileName(name);
  part->SetContentDisposition(disposition);
  builder.FileAttachments().Add(part);
  // Printed through the outer Output, so it appears only when the parent is the top-level message.
  out.Line(" - Attachment: " + name);
}

void AddAttachment(Missive::BodyBuilder& builder, const OutlookMessage::AttachmentEntry& entry, bool htmlBody,
                   int depth, const Output& out) {
  // An entry holds either an attached Outlook message or an ordinary attachment.
  if (const auto* embedded = std::get_if<std::unique_ptr<OutlookMessage>>(&entry)) {
    AddEmbedded(builder, **embedded, depth, out);
    return;
  }
  const OutlookAttachment& attachment = *std::get<std::unique_ptr<OutlookAttachment>>(entry);
  Platform::SharedBytes data;
  try {
    data = attachment.Data();
  } catch (...) {
    // An unreadable attachment is reported and skipped; the remaining attachments still go on.
    out.AttachmentFailure(" - Warning: Could not read attachment data: ", MessageOf(std::current_exception()));
    return;
  }
  bool isInline = attachment.IsInline();
  std::optional<std::string> mimeType = attachment.MimeType();
  std::optional<std::string> contentId = attachment.ContentId();
  std::optional<std::string> fileName = attachment.FileName();
  // Absent or empty data drops the attachment without any line.
  if (!data || data->empty()) return;
  // Without an HTML body nothing refers to inline resources: they travel as ordinary attachments.
  if (isInline && htmlBody && AddInline(builder, mimeType, contentId, fileName, data)) return;
  // Also reached when AddInline refuses the content id.
  AddOrdinary(builder, fileName, data, out);
}

std::shared_ptr<Missive::MimeMessage> BuildMessage(const OutlookMessage& source, const Bodies& bodies,
                                                    const Output& out, int depth) {
  auto message = std::make_shared<Missive::MimeMessage>();
  AddSender(source, *message, out);
  AddRecipients(source, *message, out);
  // A blank subject becomes "No Subject", and a missing sent time becomes the current time.
  message->SetSubject(IsBlank(source.Subject()) ? std::string("No Subject") : source.Subject());
  message->SetDate(source.SentOn().value_or(Platform::DateTimeOffset::Now()));

  Missive::BodyBuilder builder;
  // Exactly one body reaches the .eml, chosen in the order HTML, plain text, then the fixed
  // no-content text.
  if (bodies.html) {
    builder.SetHtmlText(*bodies.html);
    out.Line(" - Using HTML body in EML");
  } else if (bodies.text) {
    builder.SetPlainText(*bodies.text);
    out.Line(" - Using plain text body in EML");
  } else {
    builder.SetPlainText(std::string(kNoContentText));
    out.Line(" - No body content available");
  }
  for (const auto& entry : source.Attachments()) {
    // Each attachment has its own catch, so a failing entry costs only that entry.
    try {
      AddAttachment(builder, entry, bodies.html.has_value(), depth, out);
    } catch (...) {
      out.AttachmentFailure(kAttachmentWarning, MessageOf(std::current_exception()));
    }
  }
  message->SetMessageBody(builder.ToMessageBody());
  return message;
}

// Rethrows to inspect the type: only a Platform::Exception with an inner exception adds a line,
// and anything else prints nothing more.
void PrintInner(const std::exception_ptr& error, const Output& out) {
  try {
    std::rethrow_exception(error);
  } catch (const Platform::Exception& e) {
    if (e.InnerException()) out.Line("Inner exception: " + MessageOf(e.InnerException()));
  } catch (...) {
  }
}

// Releases the reader on every path; a failing release is not the conversion's failure.
struct ReaderRelease {
  // A reference to the caller's pointer, so it sees a reader assigned after this object is made.
  std::unique_ptr<OutlookMessage>& reader;
  // Declared after the pointer in ConvertMsgToEml, so it runs before the pointer is destroyed; an
  // empty pointer (checks failed or the open threw) is left alone.
  ~ReaderRelease() {
    if (!reader) return;
    try {
      reader->Dispose();
    } catch (...) {
    }
  }
};

}  // namespace

void RegisterEncodingProviders() {
  if (encodingsRegistered) return;
  try {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    encodingsRegistered = true;
  } catch (...) {
    PrintLine("Warning: Could not register encoding providers: " + MessageOf(std::current_exception()));
    PrintLine("This may cause issues with RTF conversion in MSG files");
    return;
  }
  // Reached only on the first success, since later calls return at the flag check.
  PrintLine("Encoding providers registered successfully");
}

bool IsValidMsgFile(const std::string& path) {
  try {
    Platform::FileStream file(path, Platform::FileMode::Open, Platform::FileAccess::Read, Platform::FileShare::Read,
                              4096);
    // A file under eight bytes cannot hold the signature.
    if (file.Length() < 8) return false;
    std::array<uint8_t, 8> head{};
    (void)file.Read(head);
    return head == kMsgSignature;
  } catch (...) {
    return false;
  }
}

std::optional<std::string> ExtractEmailFromString(const std::optional<std::string>& text) {
  if (!text || IsBlank(*text)) return std::nullopt;
  // Built once, on the first call with a non-blank text.
  static const Platform::Regex pattern =
      RivUroraz::Helpers::MakeStaticRegex("Quillon.MSGConverter", "[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}");
  Platform::Match match = pattern.Match(*text);
  if (match.Success()) return match.Value();
  // Fallback for addresses the pattern misses, such as "x@localhost" without a dotted domain: the
  // text is accepted when it holds "@" and neither a blank nor a colon.
  if (text->find('@') != std::string::npos && text->find(' ') == std::string::npos &&
      text->find(':') == std::string::npos) {
    return Trimmed(*text);
  }
  return std::nullopt;
}

std::optional<std::string> ConvertMsgToEml(const std::string& msgPath, const std::optional<std::string>& outputPath) {
  // The top-level Output, whose lines are printed.
  Output out(false);
  std::unique_ptr<OutlookMessage> reader;
  ReaderRelease release{reader};
  try {
    RegisterEncodingProviders();
    struct stat info {};
    // A missing path and one that is not a regular file, such as a folder, get the same not-found
    // line.
    if (::stat(msgPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      out.Line("MSG file not found: " + msgPath);
      return std::nullopt;
    }
    if (!IsValidMsgFile(msgPath)) {
      out.Line("ERROR: The file is not a valid MSG file: " + msgPath);
      return std::nullopt;
    }
    // An empty output path counts as absent.
    std::string target = outputPath && !outputPath->empty() ? *outputPath : DefaultOutputPath(msgPath);
    out.Line("Converting MSG to EML: " + FileNamePart(msgPath));

    Bodies bodies;
    try {
      reader = MessageOpener::Open(msgPath);
      bodies = LoadBodies(*reader, out);
    } catch (const Platform::TypeInitializationException& e) {
      out.Line("Type initialization error: " + e.Message());
      if (e.InnerException()) out.Line("Inner exception: " + MessageOf(e.InnerException()));
      return std::nullopt;
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      out.Line("Error loading MSG file: " + MessageOf(error));
      out.Line("Stack trace: " + Platform::ExceptionStackTrace(error));
      return std::nullopt;
    }

    // Failures from here on, including writing the file, reach the outer catch.
    std::shared_ptr<Missive::MimeMessage> message = BuildMessage(*reader, bodies, out, 0);
    message->WriteTo(Missive::FormatOptions::Default(), target);
    out.Line(" - EML saved: " + FileNamePart(target));
    return target;
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    out.Line("Error converting MSG to EML: " + MessageOf(error));
    out.Line("Stack trace: " + Platform::ExceptionStackTrace(error));
    PrintInner(error, out);
    return std::nullopt;
  }
}

}  // namespace Quillon::MSGConverter
