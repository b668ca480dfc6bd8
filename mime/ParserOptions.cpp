#include "mime/ParserOptions.h"

#include "mime/utils/CharsetUtils.h"

namespace Missive {

ParserOptions::ParserOptions() : headerCharset_(Utils::CharsetUtils::StrictUtf8()) {}

const std::shared_ptr<ParserOptions>& ParserOptions::Default() {
  static auto* instance = new std::shared_ptr<ParserOptions>(std::make_shared<ParserOptions>());
  return *instance;
}

}  // namespace Missive
