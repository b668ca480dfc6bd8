// DisabledFileArchiveHandler: the handler of a target that neither archives nor cleans up. One
// shared instance; every open uses the plain file name (0).
#pragma once

#include <memory>

#include "logging/targets/archive/IFileArchiveHandler.h"

namespace Inkwell::Targets {

class DisabledFileArchiveHandler final : public IFileArchiveHandler {
 public:
  static const std::shared_ptr<DisabledFileArchiveHandler>& Default() {
    static const std::shared_ptr<DisabledFileArchiveHandler> instance = std::make_shared<DisabledFileArchiveHandler>();
    return instance;
  }

  int ArchiveBeforeOpenFile(const std::string&, const LogEventInfo&, std::optional<Platform::DateTime>, int) override {
    return 0;
  }
};

}  // namespace Inkwell::Targets
