// GroupByTargetWrapper ("GroupByWrapper"): splits each batch into one batch per rendered Key
// (ordinal equality), keeping the events' order inside a group and the groups in the order their
// keys first appear. Single events pass on unchanged. Initialisation fails without a Key
// ("GroupByTargetWrapper Key-property must be assigned. Group LogEvents using blank Key not
// supported.").
#pragma once

#include <memory>
#include <vector>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/wrappers/WrapperTargetBase.h"

namespace Inkwell::Targets::Wrappers {

class GroupByTargetWrapper : public WrapperTargetBase {
 public:
  GroupByTargetWrapper();
  GroupByTargetWrapper(std::shared_ptr<Target> wrappedTarget, std::shared_ptr<Layouts::Layout> key);
  ~GroupByTargetWrapper() override;

  std::shared_ptr<Layouts::Layout> Key() const { return key_.Load(); }
  void SetKey(std::shared_ptr<Layouts::Layout> key) { key_.Store(std::move(key)); }

 protected:
  void InitializeTarget() override;
  void Write(const AsyncLogEventInfo& logEvent) override;
  void Write(std::vector<AsyncLogEventInfo>& logEvents) override;
  using WrapperTargetBase::Write;

 private:
  Internal::PublishedPointer<Layouts::Layout> key_;
};

}  // namespace Inkwell::Targets::Wrappers
