// File: msg_reader/tnef/TnefReader.h
//
// TnefReader: reads a TNEF stream (a "winmail.dat") attribute by attribute. It checks the signature,
// frames each attribute (level, tag, length, raw value, checksum), keeps a running checksum of the
// value bytes and records every deviation from the format in ComplianceStatus; in the enforcing mode
// the first deviation raises MRTnefException instead. The values inside an attribute are read
// through the PropertyReader the reader owns (TnefPropertyReader()).
//
// Input goes through a 4224-byte buffer: 128 bytes of room in front of a 4096-byte window, so that
// up to 128 unread bytes can be moved in front of the next fill. StreamOffset is the offset of the
// next unread byte; Seek only moves forward and adds the bytes it passes to the checksum.
//
// Lengths from the input are checked before anything is sized by them: a negative attribute length
// is BadAttributeLength, and when the input's length is known (a seekable stream) a raw value that
// runs past its end is TruncatedStream; either ends reading.
//
// The reader owns its input stream: Dispose (also run by the destructor) disposes it once; afterwards
// every read raises ObjectDisposedException ("TnefReader").
//
// Example:
//   TnefReader reader(std::move(pooledStream), 0, ComplianceMode::Tolerant);
//   while (reader.ReadNextAttribute()) { ... reader.TnefPropertyReader() ... }
//   reader.Dispose();
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "msg_reader/tnef/ComplianceStatus.h"
#include "platform/Stream.h"

namespace RivUroraz::Tnef {

class PropertyReader;

// The tags this reader accepts (any other is BadAttribute).
namespace TnefAttributeTag {
inline constexpr uint32_t Null = 0x00000000;
inline constexpr uint32_t From = 0x00008000;
inline constexpr uint32_t Subject = 0x00018004;
inline constexpr uint32_t MessageId = 0x00018009;
inline constexpr uint32_t ParentId = 0x0001800A;
inline constexpr uint32_t ConversationId = 0x0001800B;
inline constexpr uint32_t AttachTitle = 0x00018010;
inline constexpr uint32_t Body = 0x0002800C;
inline constexpr uint32_t DateStart = 0x00030006;
inline constexpr uint32_t DateEnd = 0x00030007;
inline constexpr uint32_t DateSent = 0x00038005;
inline constexpr uint32_t DateReceived = 0x00038006;
inline constexpr uint32_t AttachCreateDate = 0x00038012;
inline constexpr uint32_t AttachModifyDate = 0x00038013;
inline constexpr uint32_t DateModified = 0x00038020;
inline constexpr uint32_t RequestResponse = 0x00040009;
inline constexpr uint32_t Priority = 0x0004800D;
inline constexpr uint32_t AidOwner = 0x00050008;
inline constexpr uint32_t Owner = 0x00060000;
inline constexpr uint32_t SentFor = 0x00060001;
inline constexpr uint32_t Delegate = 0x00060002;
inline constexpr uint32_t MessageStatus = 0x00068007;
inline constexpr uint32_t AttachData = 0x0006800F;
inline constexpr uint32_t AttachMetaFile = 0x00068011;
inline constexpr uint32_t AttachTransportFilename = 0x00069001;
inline constexpr uint32_t AttachRenderData = 0x00069002;
inline constexpr uint32_t MapiProperties = 0x00069003;
inline constexpr uint32_t RecipientTable = 0x00069004;
inline constexpr uint32_t Attachment = 0x00069005;
inline constexpr uint32_t OemCodepage = 0x00069007;
inline constexpr uint32_t OriginalMessageClass = 0x00070006;
inline constexpr uint32_t MessageClass = 0x00078008;
inline constexpr uint32_t TnefVersion = 0x00089006;
}  // namespace TnefAttributeTag

// Attribute value types (the tag's upper 16 bits).
namespace TnefAttributeType {
inline constexpr int32_t Triples = 0x0000;
inline constexpr int32_t String = 0x0001;
inline constexpr int32_t Text = 0x0002;
inline constexpr int32_t Date = 0x0003;
inline constexpr int32_t Short = 0x0004;
inline constexpr int32_t Long = 0x0005;
inline constexpr int32_t Byte = 0x0006;
inline constexpr int32_t Word = 0x0007;
inline constexpr int32_t DWord = 0x0008;
}  // namespace TnefAttributeType

class TnefReader {
 public:
  static constexpr uint32_t TnefSignature = 0x223E9F78;
  static constexpr int32_t TnefVersion1 = 0x00010000;

  // Attribute levels.
  static constexpr int32_t LevelMessage = 1;
  static constexpr int32_t LevelAttachment = 2;

  // Constructor: ArgumentNullException ("inputStream") for a null stream, ArgumentOutOfRangeException
  // ("defaultMessageCodepage") for a negative code page. Code page 0 means 1252; another is
  // normalised to the code page of the platform encoding it names (NotSupportedException when the
  // platform cannot provide it). Then the header is read: a wrong signature is BadSignature, running
  // out of input TruncatedStream (raised in the enforcing mode).
  TnefReader(std::shared_ptr<Platform::Stream> inputStream, int32_t defaultMessageCodepage, Tnef::ComplianceMode complianceMode);
  TnefReader(const TnefReader&) = delete;
  TnefReader& operator=(const TnefReader&) = delete;
  ~TnefReader();

  // ReadNextAttribute: skips the rest of the current attribute (checking its checksum) and frames
  // the next one. False at the end of the input (no flag) or on a framing problem (its flag set);
  // once false, always false.
  bool ReadNextAttribute();

  int32_t AttributeLevel() const noexcept { return attributeLevel_; }
  uint32_t AttributeTag() const noexcept { return attributeTag_; }
  // The tag's upper 16 bits.
  int32_t AttributeType() const noexcept { return static_cast<int32_t>(attributeTag_ >> 16); }
  int32_t AttributeRawValueLength() const noexcept { return attributeRawValueLength_; }
  int64_t AttributeRawValueStreamOffset() const noexcept { return attributeRawValueStreamOffset_; }
  // The end of the current raw value (its start plus its length).
  int64_t AttributeRawValueEnd() const noexcept { return attributeRawValueStreamOffset_ + attributeRawValueLength_; }

  int32_t MessageCodepage() const noexcept { return messageCodepage_; }
  int32_t TnefVersion() const noexcept { return tnefVersion_; }
  uint16_t TnefKey() const noexcept { return tnefKey_; }
  // The offset of the next unread byte: bytes taken from the input minus those still buffered.
  int64_t StreamOffset() const noexcept { return streamOffset_ - (inputEnd_ - inputIndex_); }
  // The input's length from where reading started, when the stream can tell it.
  std::optional<int64_t> InputLength() const noexcept { return inputLength_; }
  Tnef::ComplianceMode ComplianceMode() const noexcept { return complianceMode_; }
  Enums::ComplianceStatus ComplianceStatus() const noexcept { return complianceStatus_; }
  void SetComplianceStatus(Enums::ComplianceStatus value) noexcept { complianceStatus_ = value; }

  PropertyReader& TnefPropertyReader() noexcept { return *propertyReader_; }

  // Primitive little-endian reads; each adds its bytes to the checksum. EndOfStreamException when
  // the input holds fewer bytes.
  uint8_t ReadByte();
  int16_t ReadInt16();
  int32_t ReadInt32();
  int64_t ReadInt64();
  float ReadSingle();
  double ReadDouble();
  // PeekInt32: the next 32 bits without consuming them or adding them to the checksum.
  int32_t PeekInt32();

  // Seek: moves forward to an offset, adding the bytes passed to the checksum. A target at or
  // before StreamOffset does nothing. Running out of input is TruncatedStream and false.
  bool Seek(int64_t offset);

  // ReadAttributeRawValue: copies up to count bytes of the current raw value to buffer[offset...];
  // 0 at the end of the value, or (TruncatedStream) when the input ends first.
  // ArgumentOutOfRangeException for an offset outside the buffer ("offset") or a count below 0 or
  // past the buffer's end ("count").
  int32_t ReadAttributeRawValue(std::span<uint8_t> buffer, int32_t offset, int32_t count);

  // SetComplianceError: adds the flag; in the enforcing mode raises MRTnefException with the flag's
  // text (or the given message) and the inner failure. ArgumentOutOfRangeException ("error") for a
  // value that is not a single flag; NoIssue does nothing.
  void SetComplianceError(Enums::ComplianceStatus error, std::exception_ptr inner = nullptr);
  void SetComplianceError(Enums::ComplianceStatus error, const std::string& message, std::exception_ptr inner = nullptr);

  // Dispose: disposes the input stream once.
  void Dispose();

 private:
  static constexpr int32_t ReadAheadSize = 128;
  static constexpr int32_t BufferSize = 4096 + ReadAheadSize;

  void CheckDisposed() const;
  void DecodeHeader();
  bool FrameNextAttribute();
  bool SkipAttributeRawValue();
  void CheckAttributeTag();
  int32_t ReadAhead(int32_t atLeast);
  void Require(int32_t count);
  void Consume(int32_t count);
  void SetMessageCodepage(int32_t codepage);

  std::shared_ptr<Platform::Stream> inputStream_;
  std::unique_ptr<PropertyReader> propertyReader_;
  std::array<uint8_t, BufferSize> input_{};
  int32_t inputIndex_ = ReadAheadSize;
  int32_t inputEnd_ = ReadAheadSize;
  int64_t streamOffset_ = 0;  // bytes taken from the input stream
  std::optional<int64_t> inputLength_;
  bool endOfFile_ = false;
  bool disposed_ = false;
  bool attributeFramed_ = false;
  bool ended_ = false;  // a ReadNextAttribute returned false

  uint32_t checksum_ = 0;
  int32_t messageCodepage_ = 0;
  int32_t tnefVersion_ = 0;
  uint16_t tnefKey_ = 0;
  int32_t attributeLevel_ = 0;
  uint32_t attributeTag_ = 0;
  int32_t attributeRawValueLength_ = 0;
  int64_t attributeRawValueStreamOffset_ = 0;
  Tnef::ComplianceMode complianceMode_;
  Enums::ComplianceStatus complianceStatus_ = Enums::ComplianceStatus::NoIssue;
};

}  // namespace RivUroraz::Tnef
