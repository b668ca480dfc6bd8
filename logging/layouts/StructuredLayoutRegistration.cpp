#include "logging/layouts/StructuredLayoutRegistration.h"

#include <memory>
#include <optional>
#include <string>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/layouts/CsvLayout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Layouts {

namespace {

void DescribeCsv(Platform::ModuleBuilder& module, const std::string& threadAgnostic) {
  module.Enum<CsvQuotingMode>();
  module.Enum<CsvColumnDelimiterMode>();
  module.Class<CsvColumn>("Inkwell.Layouts.CsvColumn")
      .Base<Platform::Object>()
      .Attribute(Config::kInkwellConfigurationItemAttribute)
      .Property("Name", &CsvColumn::Name, &CsvColumn::SetName)
      .Property("Layout", &CsvColumn::Layout, &CsvColumn::SetLayout)
      .Property("Quoting", &CsvColumn::Quoting, &CsvColumn::SetQuoting);
  module.Class<CsvLayout::CsvHeaderLayout>("Inkwell.Layouts.CsvLayout+CsvHeaderLayout")
      .Base<Layout>()
      .Attribute(threadAgnostic)
      .NoCreator();
  module.Class<CsvLayout>("Inkwell.Layouts.CsvLayout")
      .Base<LayoutWithHeaderAndFooter>()
      .Attribute(std::string(kLayoutNameAttribute), {Platform::Value("CsvLayout")})
      .Attribute(threadAgnostic)
      .Property("Columns", &CsvLayout::Columns, &CsvLayout::SetColumns,
                {Config::ArrayParameter(Platform::TypeOf<CsvColumn>(), "column")})
      .Property("WithHeader", &CsvLayout::WithHeader, &CsvLayout::SetWithHeader)
      .Property("Delimiter", &CsvLayout::Delimiter, &CsvLayout::SetDelimiter)
      .Property("Quoting", &CsvLayout::Quoting, &CsvLayout::SetQuoting)
      .Property("QuoteChar", &CsvLayout::QuoteChar, &CsvLayout::SetQuoteChar)
      .Property("CustomColumnDelimiter", &CsvLayout::CustomColumnDelimiter, &CsvLayout::SetCustomColumnDelimiter);
}

}  // namespace

void DescribeStructuredLayouts(Platform::ModuleBuilder& module) {
  const std::string threadAgnostic(LayoutTraits::ThreadAgnostic);
  DescribeCsv(module, threadAgnostic);
}

}  // namespace Inkwell::Layouts
