/*
 * Decodes a TNEF byte stream into a sequence of framed attributes, checking each one against the
 * format and recording every deviation as a compliance flag, which the enforcing mode raises as
 * MRTnefException. Bytes move from the input stream into a fixed buffer through ReadAhead, and
 * every byte taken out through Consume is added to a 16-bit running checksum. ReadNextAttribute
 * first skips and checksums the unread rest of the previous value. It then reads the next level,
 * tag and length, peeks at the code page and version values, and calls Load on the owned
 * PropertyReader. The header must already have been decoded by the constructor.
 */
#include "msg_reader/tnef/TnefReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "msg_reader/support/LittleEndian.h"
#include "msg_reader/tnef/MRTnefException.h"
#include "msg_reader/tnef/PropertyReader.h"
#include "platform/CultureInfo.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace RivUroraz::Tnef {



namespace {

// Compares the full 32-bit tag, type included, against each constant in TnefAttributeTag, so
// 0x00069006, which lies between Attachment and OemCodepage, returns false.
bool IsAcceptedTag(uint32_t tag) {
  switch (tag) {
    case TnefAttributeTag::Null:
    case TnefAttributeTag::From:
    case TnefAttributeTag::Subject:
    case TnefAttributeTag::MessageId:
    case TnefAttributeTag::ParentId:
    case TnefAttributeTag::ConversationId:
    case TnefAttributeTag::AttachTitle:
    case TnefAttributeTag::Body:
    case TnefAttributeTag::DateStart:
    case TnefAttributeTag::DateEnd:
    case TnefAttributeTag::DateSent:
    case TnefAttributeTag::DateReceived:
    case TnefAttributeTag::AttachCreateDate:
    case TnefAttributeTag::AttachModifyDate:
    case TnefAttributeTag::DateModified:
    case TnefAttributeTag::RequestResponse:
    case TnefAttributeTag::Priority:
    case TnefAttributeTag::AidOwner:
    case TnefAttributeTag::Owner:
    case TnefAttributeTag::SentFor:
    case TnefAttributeTag::Delegate:
    case TnefAttributeTag::MessageStatus:
    case TnefAttributeTag::AttachData:
    case TnefAttributeTag::AttachMetaFile:
    case TnefAttributeTag::AttachTransportFilename:
    case TnefAttributeTag::AttachRenderData:
    case TnefAttributeTag::MapiProperties:
    case TnefAttributeTag::RecipientTable:
    case TnefAttributeTag::Attachment:
    case TnefAttributeTag::OemCodepage:
    case TnefAttributeTag::OriginalMessageClass:
    case TnefAttributeTag::MessageClass:
    case TnefAttributeTag::TnefVersion:
      return true;
    default:
      return false;
  }
}

}  // namespace

TnefReader::TnefReader(std::shared_ptr<Platform::Stream> inputStream, int32_t defaultMessageCodepage,
                       Tnef::ComplianceMode complianceMode)
    : complianceMode_(complianceMode) {
  if (!inputStream) throw Platform::ArgumentNullException("inputStream");
  if (defaultMessageCodepage < 0) throw Platform::ArgumentOutOfRangeException("defaultMessageCodepage");
  // Zero selects 1252 directly; any other value is replaced by the code page of the encoding
  // GetEncoding returns for it.
  messageCodepage_ = defaultMessageCodepage == 0 ? 1252 : Platform::Encoding::GetEncoding(defaultMessageCodepage)->CodePage();
  inputStream_ = std::move(inputStream);
  try {
    if (inputStream_->CanSeek()) {
      // Measured from the current position, not the stream's start, because StreamOffset counts
      // from 0 where this reader begins; a position past the end gives 0. A stream that cannot
      // seek, or raises NotSupportedException here, leaves the length unknown.
      inputLength_ = std::max<int64_t>(0, inputStream_->Length() - inputStream_->Position());
    }
  } catch (const Platform::NotSupportedException&) {
    inputLength_.reset();
  }
  // The property reader is given this reader. Header decoding comes last because in the enforcing
  // mode it may throw out of the constructor.
  propertyReader_ = std::make_unique<PropertyReader>(*this);
  DecodeHeader();
}

// Destructors are implicitly noexcept, so an exception escaping Dispose here would terminate the
// program.
TnefReader::~TnefReader() {
  try {
    Dispose();
  } catch (...) {
    // Closing errors are of no use to a reader that is being destroyed.
  }
}

void TnefReader::Dispose() {
  // disposed_ is set before the stream is disposed, so a repeated call, or the destructor after an
  // explicit Dispose, leaves the stream alone.
  if (disposed_) return;
  disposed_ = true;
  if (inputStream_) inputStream_->Dispose();
}

void TnefReader::CheckDisposed() const {
  // Reads reach this through Require, and ReadNextAttribute, Seek and ReadAttributeRawValue call
  // it directly; the property getters do not check.
  if (disposed_) throw Platform::ObjectDisposedException("TnefReader");
}

// ---- Buffering ----------------------------------------------------------------------------------

int32_t TnefReader::ReadAhead(int32_t atLeast) {
  // Returns the count of buffered unread bytes. It is at least atLeast unless the input has ended
  // or the buffer is full, so callers compare the result with what they need. Once endOfFile_ is
  // set, nothing more is read.
  int32_t left = inputEnd_ - inputIndex_;
  if (left >= atLeast || endOfFile_) return left;

  // Move the unread bytes down so that up to 128 of them end at the start of the window.
  if (inputIndex_ >= ReadAheadSize) {
    // Example: inputIndex_ 4200 and inputEnd_ 4224 leave 24 bytes and start is 104, so they move
    // to 104..127 and the whole window from 128 is free for the fill. With more than 128 bytes
    // left, start is 0.
    const int32_t start = ReadAheadSize - std::min(left, ReadAheadSize);
    std::memmove(input_.data() + start, input_.data() + inputIndex_, static_cast<size_t>(left));
    inputIndex_ = start;
    inputEnd_ = start + left;
  } else if (inputIndex_ > 0) {
    // Only bytes reaching past 128 are shifted, and inputEnd_ never drops below 128. For example,
    // inputIndex_ 100 with inputEnd_ 4224 shifts by 100 to 0..4124, while inputEnd_ 128 gives a
    // shift of 0.
    const int32_t shift = std::min(inputIndex_, inputEnd_ - ReadAheadSize);
    if (shift > 0) {
      std::memmove(input_.data() + inputIndex_ - shift, input_.data() + inputIndex_, static_cast<size_t>(left));
      inputIndex_ -= shift;
      inputEnd_ -= shift;
    }
  }

  // Fill the buffer; a stream that hands out fewer bytes than asked is asked again until the
  // bytes wanted are buffered (or the input ends), so short reads never look like the end.
  do {
    // A full buffer stops the loop even when fewer than atLeast bytes are buffered; the caller
    // then sees the short count.
    if (inputEnd_ >= BufferSize) break;
    const int32_t read = inputStream_->Read(std::span<uint8_t>(input_.data() + inputEnd_, static_cast<size_t>(BufferSize - inputEnd_)));
    // A zero or negative read marks the end of input for good; streamOffset_ counts only bytes
    // actually received.
    if (read <= 0) {
      endOfFile_ = true;
    } else {
      inputEnd_ += read;
      streamOffset_ += read;
    }
  } while (!endOfFile_ && inputEnd_ - inputIndex_ < atLeast);
  return inputEnd_ - inputIndex_;
}

void TnefReader::Require(int32_t count) {
  CheckDisposed();
  // Throws before anything is consumed, so a failed read leaves the position and checksum
  // unchanged.
  if (ReadAhead(count) < count) throw Platform::EndOfStreamException();
}

void TnefReader::Consume(int32_t count) {
  // Callers must already have buffered count bytes, as the bounds are not checked here; the sum
  // wraps modulo 65536.
  for (int32_t i = 0; i < count; ++i) checksum_ = (checksum_ + input_[static_cast<size_t>(inputIndex_ + i)]) & 0xFFFF;
  inputIndex_ += count;
}

// ---- Primitive reads ----------------------------------------------------------------------------

uint8_t TnefReader::ReadByte() {
  Require(1);
  const uint8_t value = input_[static_cast<size_t>(inputIndex_)];
  Consume(1);
  return value;
}

int16_t TnefReader::ReadInt16() {
  Require(2);
  const auto value = Helpers::LoadLittleEndian<int16_t>(input_.data() + inputIndex_);
  Consume(2);
  return value;
}

int32_t TnefReader::ReadInt32() {
  Require(4);
  const auto value = Helpers::LoadLittleEndian<int32_t>(input_.data() + inputIndex_);
  Consume(4);
  return value;
}

int64_t TnefReader::ReadInt64() {
  Require(8);
  const auto value = Helpers::LoadLittleEndian<int64_t>(input_.data() + inputIndex_);
  Consume(8);
  return value;
}

float TnefReader::ReadSingle() { return std::bit_cast<float>(ReadInt32()); }

double TnefReader::ReadDouble() { return std::bit_cast<double>(ReadInt64()); }

int32_t TnefReader::PeekInt32() {
  Require(4);
  // The bytes stay unconsumed, and out of the checksum, until a later read, Seek or skip takes
  // them.
  return Helpers::LoadLittleEndian<int32_t>(input_.data() + inputIndex_);
}

bool TnefReader::Seek(int64_t offset) {
  CheckDisposed();
  // A target at or before the current offset gives a distance of zero or less, and Seek returns
  // true at once.
  int64_t distance = offset - StreamOffset();
  while (distance > 0) {
    int32_t left = inputEnd_ - inputIndex_;
    // Refills only when nothing is buffered, then consumes at most what is buffered per step, so
    // every byte passed is checksummed. For example, 1000 bytes with 300 buffered take 300 first.
    if (left == 0) left = ReadAhead(1);
    if (left == 0) {
      SetComplianceError(Enums::ComplianceStatus::TruncatedStream);
      return false;
    }
    const auto take = static_cast<int32_t>(std::min<int64_t>(left, distance));
    Consume(take);
    distance -= take;
  }
  return true;
}

int32_t TnefReader::ReadAttributeRawValue(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  CheckDisposed();
  // The offset must index an element of the buffer, so an empty buffer, or an offset equal to its
  // size, is rejected even for a count of 0.
  if (offset < 0 || static_cast<size_t>(offset) >= buffer.size()) throw Platform::ArgumentOutOfRangeException("offset");
  if (count < 0 || static_cast<size_t>(count) > buffer.size() - static_cast<size_t>(offset)) {
    throw Platform::ArgumentOutOfRangeException("count");
  }
  // Clipping the count to the value's remaining bytes keeps reads out of the checksum bytes and
  // the next attribute.
  const int64_t left = AttributeRawValueEnd() - StreamOffset();
  if (left <= 0) return 0;
  count = static_cast<int32_t>(std::min<int64_t>(count, left));
  int32_t available = inputEnd_ - inputIndex_;
  // Refills only when fewer than count and fewer than 128 bytes are buffered; otherwise it copies
  // what is buffered. A call may therefore return less than asked before the value ends, and
  // callers loop. Example: 1500 asked with 300 buffered copies 300.
  if (available < count && available < ReadAheadSize) {
    available = ReadAhead(count);
    // Here the input ended inside the value. The 0 returned matches the end-of-value result, and
    // only the TruncatedStream flag tells the two apart.
    if (available == 0) {
      SetComplianceError(Enums::ComplianceStatus::TruncatedStream);
      return 0;
    }
  }
  const int32_t copied = std::min(count, available);
  std::memcpy(buffer.data() + offset, input_.data() + inputIndex_, static_cast<size_t>(copied));
  Consume(copied);
  return copied;
}

// ---- Compliance ---------------------------------------------------------------------------------

void TnefReader::SetComplianceError(Enums::ComplianceStatus error, std::exception_ptr inner) {
  // Uses the flag's fixed text from ComplianceMessage as the message.
  SetComplianceError(error, std::string(Enums::ComplianceMessage(error)), std::move(inner));
}

void TnefReader::SetComplianceError(Enums::ComplianceStatus error, const std::string& message, std::exception_ptr inner) {
  // The flag check runs first, so a value that is not a single flag throws even in tolerant mode;
  // NoIssue passes it and is then ignored.
  if (!Enums::IsComplianceFlag(error)) throw Platform::ArgumentOutOfRangeException("error");
  if (error == Enums::ComplianceStatus::NoIssue) return;
  // Recorded before the throw, so ComplianceStatus holds the flag in the enforcing mode too.
  complianceStatus_ |= error;
  if (complianceMode_ == Tnef::ComplianceMode::Enforcing) {
    throw Exceptions::MRTnefException(error, message, std::move(inner));
  }
}

// ---- Framing ------------------------------------------------------------------------------------

void TnefReader::DecodeHeader() {
  try {
    // A wrong signature is only flagged; in tolerant mode the key is still read and attributes
    // follow.
    if (ReadInt32() != static_cast<int32_t>(TnefSignature)) SetComplianceError(Enums::ComplianceStatus::BadSignature);
    tnefKey_ = static_cast<uint16_t>(ReadInt16());
  } catch (const Platform::EndOfStreamException&) {
    // Reached by input shorter than the 6 header bytes; in tolerant mode construction still
    // succeeds with TruncatedStream recorded.
    SetComplianceError(Enums::ComplianceStatus::TruncatedStream, std::current_exception());
  }
}

bool TnefReader::SkipAttributeRawValue() {
  // Seek passes every unread value byte through Consume, so checksum_ then holds the sum of all
  // value bytes since framing reset it, whether the caller read them or not.
  if (!Seek(AttributeRawValueEnd())) return false;
  const uint32_t expected = checksum_;
  // Uses ReadAhead and a direct load rather than ReadInt16, so missing checksum bytes give
  // TruncatedStream and false instead of an exception.
  if (ReadAhead(2) < 2) {
    SetComplianceError(Enums::ComplianceStatus::TruncatedStream);
    return false;
  }
  const auto stored = static_cast<uint16_t>(Helpers::LoadLittleEndian<uint16_t>(input_.data() + inputIndex_));
  Consume(2);
  // A mismatch is flagged, but the result is still true, so reading goes on.
  if (stored != expected) SetComplianceError(Enums::ComplianceStatus::BadAttributeChecksum);
  return true;
}

void TnefReader::SetMessageCodepage(int32_t codepage) {
  std::shared_ptr<const Platform::Encoding> encoding;
  // A negative value skips the lookup and, like an unknown one, falls back to 1252 with
  // BadMessageCodepage. For example, 12345 gives 1252 and "Invalid message codepage: 12345".
  if (codepage >= 0) encoding = Platform::Encoding::TryGetEncoding(codepage);
  if (!encoding) {
    messageCodepage_ = 1252;
    SetComplianceError(Enums::ComplianceStatus::BadMessageCodepage,
                       Platform::Format(Platform::CultureInfo::InvariantCulture(), "Invalid message codepage: {0}", codepage));
    return;
  }
  messageCodepage_ = encoding->CodePage();
}

void TnefReader::CheckAttributeTag() {
  // An unknown tag gets no special handling but is still framed and counted.
  if (!IsAcceptedTag(attributeTag_)) {
    SetComplianceError(Enums::ComplianceStatus::BadAttribute);
    return;
  }
  switch (attributeTag_) {
    case TnefAttributeTag::AttachRenderData:
      propertyReader_->SetAttachMethod(1);
      break;
    case TnefAttributeTag::OemCodepage:
      // Code page and version are peeked rather than read, so their bytes stay for the property
      // reader and the checksum. Fewer than 4 bytes of input raise EndOfStreamException, which the
      // caller turns into TruncatedStream.
      SetMessageCodepage(PeekInt32());
      break;
    case TnefAttributeTag::TnefVersion:
      tnefVersion_ = PeekInt32();
      if (tnefVersion_ != TnefVersion1) {
        // The version is formatted in decimal: 0x00020000 gives "Invalid TNEF version: 131072".
        SetComplianceError(Enums::ComplianceStatus::BadVersion,
                           Platform::Format(Platform::CultureInfo::InvariantCulture(), "Invalid TNEF version: {0}", tnefVersion_));
      }
      break;
    default:
      break;
  }
}

bool TnefReader::ReadNextAttribute() {
  CheckDisposed();
  // ended_ latches the first false, so later calls neither read nor flag again.
  if (ended_) return false;
  ended_ = !FrameNextAttribute();
  return !ended_;
}

bool TnefReader::FrameNextAttribute() {
  // Only a fully framed previous attribute is skipped; a failed skip ends reading.
  if (attributeFramed_ && !SkipAttributeRawValue()) return false;
  attributeFramed_ = false;

  // Once a level byte is present, the full 8 bytes of tag and length must follow.
  if (ReadAhead(1) < 1) return false;  // the normal end
  attributeLevel_ = input_[static_cast<size_t>(inputIndex_)];
  Consume(1);
  // A bad level is flagged, but framing carries on.
  if (attributeLevel_ != LevelMessage && attributeLevel_ != LevelAttachment) {
    SetComplianceError(Enums::ComplianceStatus::BadAttributeLevel);
  }

  int32_t length = 0;
  try {
    attributeTag_ = static_cast<uint32_t>(ReadInt32());
    length = ReadInt32();
  } catch (const Platform::EndOfStreamException&) {
    SetComplianceError(Enums::ComplianceStatus::TruncatedStream, std::current_exception());
    return false;
  }
  // The value starts 9 bytes after the level byte's offset: 1 level, 4 tag and 4 length bytes.
  attributeRawValueStreamOffset_ = StreamOffset();
  attributeRawValueLength_ = length;
  // Resetting after the header bytes were consumed leaves only value bytes in the sum that
  // SkipAttributeRawValue compares.
  checksum_ = 0;

  try {
    // Runs before the length checks, so a tag's flag or code page is set even when the length then
    // ends reading.
    CheckAttributeTag();
  } catch (const Platform::EndOfStreamException&) {
    SetComplianceError(Enums::ComplianceStatus::TruncatedStream, std::current_exception());
    return false;
  }
  if (length < 0) {
    // Zeroed so that AttributeRawValueEnd stays at the value's start.
    attributeRawValueLength_ = 0;
    SetComplianceError(Enums::ComplianceStatus::BadAttributeLength);
    return false;
  }
  // The end excludes the 2 checksum bytes, so a value ending exactly at the input's end passes
  // here, and the missing checksum is found by the next skip. Without a known length, an overlong
  // value also passes and is caught there.
  if (inputLength_ && AttributeRawValueEnd() > *inputLength_) {
    SetComplianceError(Enums::ComplianceStatus::TruncatedStream);
    return false;
  }
  // Set before Load so that the next call skips whatever part of the value Load left unread.
  attributeFramed_ = true;

  try {
    propertyReader_->Load();
  } catch (const Platform::EndOfStreamException&) {
    SetComplianceError(Enums::ComplianceStatus::TruncatedStream, std::current_exception());
    return false;
  }
  return true;
}

}  // namespace RivUroraz::Tnef
