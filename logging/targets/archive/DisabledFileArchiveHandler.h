// DisabledFileArchiveHandler: the handler of a target that neither archives nor cleans up. One
// shared instance, made on first use and never destroyed: a file target may open its first file
// while the process exits (the exit handler's flush), after the function-local statics made since
// the handler was registered are gone. Every open uses the plain file name (0).
#pragma once

#include <memory>

#include "logging/targets/archive/IFileArchiveHandler.h"

namespace Inkwell::Targets {

class DisabledFileArchiveHandler final : public IFileArchiveHandler {
 public:
  static const std::shared_ptr<DisabledFileArchiveHandler>& Default() {
    static const auto* const instance =
        new std::shared_ptr<DisabledFileArchiveHandler>(std::make_shared<DisabledFileArchiveHandler>());
    return *instance;
  }

  int ArchiveBeforeOpenFile(const std::string&, const LogEventInfo&, std::optional<Platform::DateTime>, int) override {
    return 0;
  }
};

}  // namespace Inkwell::Targets
