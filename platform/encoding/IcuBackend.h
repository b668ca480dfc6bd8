// File: platform/encoding/IcuBackend.h
//
// Stateful and multi-byte code pages through ICU converters (Shift_JIS, GBK, Big5, EUC, GB18030,
// ISO-2022, HZ, ISCII, EBCDIC DBCS). Converters are opened by their exact ICU converter name, with
// ICU's fallback mappings off and stop callbacks: invalid input is handed to our fallbacks one
// sequence at a time, as ICU delimits it. One converter per decoder or encoder. Internal to
// platform/.
#pragma once

#include <memory>
#include <string>

#include "platform/encoding/EncodingBackend.h"

namespace Platform::EncodingInternal {

// Null when ICU cannot open either converter.
std::shared_ptr<const Backend> MakeIcuBackend(const std::string& decoderName, const std::string& encoderName);

}  // namespace Platform::EncodingInternal
