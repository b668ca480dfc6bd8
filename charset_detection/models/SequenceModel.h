// File: charset_detection/models/SequenceModel.h
//
// What a single-byte prober knows about one language in one code page: the char-to-order map of
// the code page, the language's precedence matrix of letter pairs, its sample size N (only letters
// of order below N form pairs) and its typical positive ratio (the share of category-3 pairs in
// ordinary text), and the charset name to report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "charset_detection/models/ModelData.h"

namespace CharsetDetection::Core::Models {

struct SequenceModel {
  std::span<const uint8_t, 256> charToOrderMap;
  std::span<const uint8_t> precedenceMatrix;  // sampleSize x sampleSize categories 0-3
  size_t sampleSize;
  float typicalPositiveRatio;
  std::string_view charsetName;
  std::string_view language;

  // WithoutStatistics gives a model whose map reads every byte as "other non-letter": a prober
  // on it never counts a pair and stays at 0.01.
  static SequenceModel WithoutStatistics(size_t sampleSize, float typicalPositiveRatio, std::string_view charsetName,
                                         std::string_view language) noexcept;
};

}  // namespace CharsetDetection::Core::Models
