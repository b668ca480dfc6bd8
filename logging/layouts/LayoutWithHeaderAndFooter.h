// LayoutWithHeaderAndFooter: a body layout carried together with a header and a footer (registered
// layout name "LayoutWithHeaderAndFooter"; traits ThreadAgnostic and AppDomainFixedOutput). It
// renders as its body only; targets that write files or streams render Header and Footer themselves
// at the start and end of their output. Header and Footer are initialised and scanned with the
// layout, so a header that is not thread-agnostic makes the whole layout not thread-agnostic.
//
//   Layout   the body (default, and for null, the shared empty layout)
//   Header   null by default
//   Footer   null by default
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "logging/layouts/Layout.h"

namespace Inkwell::Layouts {

class LayoutWithHeaderAndFooter : public Layouts::Layout {
 public:
  LayoutWithHeaderAndFooter();

  // The body. Virtual for layouts that are their own body (CsvLayout).
  virtual std::shared_ptr<Layouts::Layout> Layout() const { return layout_; }
  void SetLayout(std::shared_ptr<Layouts::Layout> layout);
  const std::shared_ptr<Layouts::Layout>& Header() const noexcept { return header_; }
  void SetHeader(std::shared_ptr<Layouts::Layout> header) { header_ = std::move(header); }
  const std::shared_ptr<Layouts::Layout>& Footer() const noexcept { return footer_; }
  void SetFooter(std::shared_ptr<Layouts::Layout> footer) { footer_ = std::move(footer); }

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;

 private:
  std::shared_ptr<Layouts::Layout> layout_;
  std::shared_ptr<Layouts::Layout> header_;
  std::shared_ptr<Layouts::Layout> footer_;
};

}  // namespace Inkwell::Layouts
