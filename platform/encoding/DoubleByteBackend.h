// File: platform/encoding/DoubleByteBackend.h
//
// Lead/trail-byte code pages from the generated Mac tables (MacJapanese, MacChineseTrad,
// MacKorean, MacChineseSimp). An unmapped pair whose second byte can be a trail byte is one
// invalid sequence of two bytes; otherwise the lead byte alone is invalid and the next byte starts
// afresh. A lead byte at the end of a call waits for its trail byte. Codes that decode to several
// code points are decode-only. Internal to platform/.
#pragma once

#include <memory>

#include "platform/encoding/EncodingBackend.h"

namespace Platform::EncodingInternal {

struct MacCodePageTable;

std::shared_ptr<const Backend> MakeDoubleByteBackend(const MacCodePageTable& table);

}  // namespace Platform::EncodingInternal
