// LiteralLayoutRenderer ("literal"; traits ThreadAgnostic, AppDomainFixedOutput): appends its
// Text unchanged. Text is the default option.
//
// LiteralWithRawValueLayoutRenderer (trait ThreadAgnostic): a literal that also keeps the raw
// value of the renderer it replaces. The layout parser makes it when it folds a fixed-output
// renderer that offers a raw value.
//
// A literal's Variance is Fixed, or Run for the literal that the parser folded a renderer of the
// run into (the process id), and for one it merged with such a literal: its text is another in the
// next run.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers {

class LiteralLayoutRenderer : public LayoutRenderer {
 public:
  LiteralLayoutRenderer() = default;
  explicit LiteralLayoutRenderer(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const noexcept { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo&) override { return text_; }

  TextVariance Variance() const override { return variance_; }
  void SetVariance(TextVariance variance) noexcept { variance_ = variance; }

 protected:
  void Append(std::string& builder, const LogEventInfo&) override { builder += text_; }

 private:
  std::string text_;
  TextVariance variance_ = TextVariance::Fixed;
};

class LiteralWithRawValueLayoutRenderer final : public LiteralLayoutRenderer {
 public:
  // `rawValue` nullopt: the folded renderer gave no raw value.
  LiteralWithRawValueLayoutRenderer(std::string text, std::optional<Platform::Value> rawValue)
      : LiteralLayoutRenderer(std::move(text)), rawValue_(std::move(rawValue)) {}

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo&, Platform::Value& value) override {
    if (!rawValue_) return false;
    value = *rawValue_;
    return true;
  }

 private:
  std::optional<Platform::Value> rawValue_;
};

}  // namespace Inkwell::LayoutRenderers
