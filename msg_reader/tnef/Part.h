// File: msg_reader/tnef/Part.h
//
// Part: walks a whole TNEF stream and returns what it carries as Attachment records: one per
// attached file (in the order their data arrives) plus one for an HTML body found in the message
// properties.
//
// A record is listed when its data arrives (the data attribute when the attach method is 1, or
// property 0x3701 in the attachment's properties); attributes that follow (title, properties) still
// complete the same record, and a record whose data arrives twice is listed once with the later
// bytes.
//
// Entry point for callers that hold the stream's bytes (a "winmail.dat" attachment):
//   auto records = RivUroraz::Tnef::Part::ExtractAttachments(winmailBytes);
#pragma once

#include <memory>
#include <vector>

#include "msg_reader/tnef/Attachment.h"
#include "msg_reader/tnef/ComplianceStatus.h"
#include "msg_reader/tnef/TnefReader.h"
#include "platform/Bytes.h"

namespace RivUroraz::Tnef {

class Part {
 public:
  using AttachmentList = std::vector<std::shared_ptr<Attachment>>;

  // ExtractAttachments: the records of the attribute the reader is on and of every further one.
  // Framing problems end the walk and stay in the reader's ComplianceStatus; so does a value that
  // runs past the end of an input of unknown length (TruncatedStream, the records read before it
  // kept; MRTnefException in the enforcing mode). A Content-Type (0x370E)
  // or Content-Disposition (0x3716) value the value records refuse raises their FormatException or
  // ArgumentException; a value of a type its property does not have raises
  // InvalidOperationException; an OLE date or FILETIME out of range raises ArgumentException.
  static AttachmentList ExtractAttachments(TnefReader& reader);

  // ExtractAttachments (bytes): the same over a read-only stream on the bytes (not copied), read with
  // code page 0 in the tolerant mode; the reader is disposed afterwards. `status`, when given, receives the
  // reader's compliance status. Failures as above.
  static AttachmentList ExtractAttachments(Platform::ByteSpan tnefBytes, Enums::ComplianceStatus* status = nullptr);

  // ExtractHtmlBody: a record from the current attribute's properties: named after the subject
  // (0x0037, cleaned of characters invalid in file names, plus ".html"), with the HTML body (0x1013)
  // as its bytes, media type "text/html", the message encoding and IsTextBody 1, and the creation
  // and modification times (0x3007, 0x3008). Without an HTML body its Bytes stay null.
  static std::shared_ptr<Attachment> ExtractHtmlBody(TnefReader& reader);
};

}  // namespace RivUroraz::Tnef
