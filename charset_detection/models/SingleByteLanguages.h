// File: charset_detection/models/SingleByteLanguages.h
//
// The languages of the single-byte group in member order, each with its sample size N, typical
// positive ratio and the code pages it is tried in (one member per code page). Hebrew is tried in
// windows-1255 twice, as logical and as visual (reversed) text, after the Hebrew decision member,
// so the group has 101 members:
//
//   0-5 Russian, 6-7 Greek, 8-9 Bulgarian, 10 Hebrew decision, 11-12 Hebrew, 13-14 Thai,
//   15-17 French, 18-20 Spanish, 21-22 Hungarian, 23-25 German, 26 Esperanto, 27-28 Turkish,
//   29-30 Arabic, 31-32 Vietnamese, 33-35 Danish, 36-38 Lithuanian, 39-41 Latvian,
//   42-45 Portuguese, 46 Maltese, 47-50 Czech, 51-54 Slovak, 55-60 Polish, 61-66 Finnish,
//   67-71 Italian, 72-77 Croatian, 78-82 Estonian, 83-86 Irish, 87-90 Romanian, 91-95 Slovene,
//   96-100 Swedish.
//
// The statistics (maps and matrices) come from a `ModelSet`, looked up by language and charset.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "charset_detection/models/ModelData.h"
#include "charset_detection/models/SequenceModel.h"

namespace CharsetDetection::Core::Models {

inline constexpr std::string_view kHebrewLanguage = "Hebrew";

struct SingleByteLanguage {
  std::string_view language;                  // the English name the model set is keyed by
  size_t sampleSize;                          // N
  float typicalPositiveRatio;
  std::span<const std::string_view> charsets;  // in member order
};

// SingleByteLanguages lists the 29 languages in member order.
std::span<const SingleByteLanguage> SingleByteLanguages() noexcept;

// SingleByteSequenceModels gives the 99 models (every language in each of its code pages, Hebrew
// once) in member order, with the statistics of `models`. A model whose map, or whose matrix of
// N x N cells, the set lacks gets no statistics (SequenceModel::WithoutStatistics).
std::vector<SequenceModel> SingleByteSequenceModels(const ModelSet& models);

}  // namespace CharsetDetection::Core::Models
