/*
 * Chooses the name for an attachment without one by walking a culture and its parents through a
 * small table, with the neutral text as the last resort.
 */
#include "msg_reader/support/LanguageConsts.h"

#include <array>
#include <utility>

#include "platform/CultureInfo.h"
#include "platform/Text.h"

namespace RivUroraz::Localization {

namespace {

constexpr const char* kNeutral = "Nameless";

// Keys are compared ordinally and ignoring case, so "PT-br" finds "pt-BR"; a culture not listed
// gives nothing at this step.
constexpr std::array<std::pair<const char*, const char*>, 9> kNameLessFileName = {{
    {"da", "Navnl\u00F8s"},
    {"de", "Namenlos"},
    {"es", "Sin nombre"},
    {"fr", "(Sans nom)"},
    {"nl", "Naamloos"},
    {"pt", "Namenlos"},
    {"pt-BR", "Sem nome"},
    {"zh-CN", "\u65E0\u540D\u6C0F"},
    {"zh-TW", "\u7121\u540D\u7684\u6587\u4EF6\u540D\u7A31"},
}};

const char* Find(std::string_view name) {
  for (const auto& [culture, text] : kNameLessFileName) {
    if (Platform::EqualsOrdinalIgnoreCase(culture, name)) return text;
  }
  return nullptr;
}

std::string ForCulture(const Platform::CultureInfo& start) {
  const Platform::CultureInfo* culture = &start;
  // Each parent is tried in turn until the invariant culture: "fr-CA" is not in the table, but its
  // parent "fr" gives "(Sans nom)".
  while (!culture->IsInvariant()) {
    if (const char* text = Find(culture->Name())) return text;
    culture = &culture->Parent();
  }
  return kNeutral;
}

}  // namespace

std::string LanguageConsts::NameLessFileName() { return ForCulture(Platform::CultureInfo::CurrentUICulture()); }

std::string LanguageConsts::NameLessFileName(std::string_view cultureName) {
  return ForCulture(Platform::CultureInfo::GetCultureInfo(cultureName));
}

}  // namespace RivUroraz::Localization
