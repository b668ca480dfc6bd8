#include "logging/layouts/LayoutParser.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/ObjectGraphScanner.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/internal/SimpleStringReader.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/TypedLayout.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::Layouts {

namespace {

using Config::ConfigurationItemFactory;
using Config::PropertyHelper;
using Internal::ExceptionHelper;
using Internal::SimpleStringReader;
using LayoutRenderers::LayoutRenderer;
using LayoutRenderers::LiteralLayoutRenderer;
using LayoutRenderers::LiteralWithRawValueLayoutRenderer;
using LayoutRenderers::WrapperLayoutRendererBase;
using Platform::PropertyDescriptor;
using Platform::TypeInfo;
using Platform::Value;
using RendererList = SimpleLayout::RendererList;

constexpr std::string_view kConditionExpressionType = "Inkwell.Conditions.ConditionExpression";
constexpr std::string_view kSimpleLayoutType = "Inkwell.Layouts.SimpleLayout";
constexpr const char* kNestedTooDeeply = "Layout nested too deeply: more than 64 levels";
static_assert(LayoutParser::kMaxNestingDepth == 64, "the message above names the limit");

// What one thread's compilations share: how deep references are nested (across compilations that
// the property conversion starts inside a reference) and the throw policy of the outermost one.
struct CompileContext {
  int depth = 0;
  int activeCompilations = 0;
  std::optional<bool> policy;
};
thread_local CompileContext currentContext;

// ---- Hooks --------------------------------------------------------------------------------------

std::mutex& HookMutex() {
  static auto* const mutex = new std::mutex();  // never destroyed: parsing may run until the process ends
  return *mutex;
}

std::shared_ptr<const LayoutParser::ConditionOptionParser>& ConditionParserSlot() {
  static auto* const slot = new std::shared_ptr<const LayoutParser::ConditionOptionParser>(
      std::make_shared<const LayoutParser::ConditionOptionParser>(LayoutParser::DefaultConditionOptionParser()));
  return *slot;
}

std::shared_ptr<const LayoutParser::ConditionOptionParser> ConditionParser() {
  std::lock_guard lock(HookMutex());
  return ConditionParserSlot();
}

// ---- Small helpers ------------------------------------------------------------------------------

bool IsLayoutType(const TypeInfo& type) { return type.IsAssignableTo(Platform::TypeOf<Layout>()); }

bool IsTextType(const TypeInfo& type) { return &type == &Platform::TypeOf<std::string>(); }

bool IsAnyOf(int32_t c, std::string_view set) { return c >= 0 && c < 128 && set.find(static_cast<char>(c)) != std::string_view::npos; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads up to `maxDigits` hexadecimal digits from text[pos]; no digit at all gives 0.
uint32_t GetUnicode(std::string_view text, std::size_t& pos, int maxDigits) {
  uint32_t value = 0;
  for (int count = 0; count < maxDigits && pos < text.size(); ++count) {
    const int digit = HexDigit(text[pos]);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
    ++pos;
  }
  return value;
}


// The simple class name used in messages ("MessageLayoutRenderer").
std::string TypeName(const Platform::Object& object) { return std::string(object.GetType().Name()); }

// ---- The throw policy ---------------------------------------------------------------------------

// Handles a configuration error under the throw policy: thrown when set true; when unset, thrown when
// the exception policy says so (which writes it to the internal log); when set false written to the
// internal log. Returns when it is not thrown.
void Report(const std::optional<bool>& policy, const std::exception_ptr& error) {
  if (ExceptionHelper::MustBeRethrownImmediately(error)) std::rethrow_exception(error);
  if (policy.has_value()) {
    if (*policy) std::rethrow_exception(error);
    if (!ExceptionHelper::IsLoggedToInternalLogger(error)) {
      InternalLogger::Warn(error, "Error has been raised.");
      ExceptionHelper::MarkAsLoggedToInternalLogger(error);
    }
    return;
  }
  if (ExceptionHelper::MustBeRethrown(error)) std::rethrow_exception(error);
}

void Fail(const std::optional<bool>& policy, std::string message, std::exception_ptr inner = nullptr) {
  Report(policy, std::make_exception_ptr(InkwellConfigurationException(std::move(message), std::move(inner))));
}

// Inside a catch block: a configuration error goes under the policy as it is; another failure
// (not a fatal one) as a configuration error made by `wrap` from its message.
template <typename Wrap>
void ReportCaught(const std::optional<bool>& policy, Wrap&& wrap) {
  const std::exception_ptr error = std::current_exception();
  if (ExceptionHelper::MustBeRethrownImmediately(error)) std::rethrow_exception(error);
  try {
    std::rethrow_exception(error);
  } catch (const InkwellConfigurationException&) {
    Report(policy, error);
    return;
  } catch (...) {
  }
  Fail(policy, std::forward<Wrap>(wrap)(Platform::ExceptionMessage(error)), error);
}

// A SimpleLayout compiled from text (the shared empty layout for empty text).
std::shared_ptr<SimpleLayout> MakeSimpleLayout(std::string_view text, ConfigurationItemFactory& factory,
                                               std::optional<bool> policy);

// ---- The parser ---------------------------------------------------------------------------------

class Parser {
 public:
  Parser(SimpleStringReader& reader, ConfigurationItemFactory& factory, std::optional<bool> policy)
      : reader_(reader), factory_(factory), policy_(policy) {}

  // The compilation loop, top-level or nested (for a layout-typed option value).
  RendererList Compile(bool nested, std::string& consumed) {
    const int32_t start = reader_.Position();
    std::string literal;
    RendererList result;
    for (int32_t c = reader_.Peek(); c != -1; c = reader_.Peek()) {
      if (nested) {
        if (c == ':' || c == '}') break;
        if (c == '\\') {
          reader_.Read();
          const int32_t next = reader_.Peek();
          if (next == '}' || next == ':') {
            reader_.Read();
            literal += static_cast<char>(next);
          } else {
            literal += '\\';
          }
          continue;
        }
      }
      const int32_t before = reader_.Position();
      reader_.Read();
      if (c == '$' && reader_.Peek() == '{') {
        AddLiteral(result, literal);
        result.push_back(ParseLayoutRenderer());
      } else {
        AppendSince(literal, before);
      }
    }
    AddLiteral(result, literal);
    MergeLiterals(result);
    consumed = reader_.Text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(reader_.Position() - start));
    return result;
  }

 private:
  // One wrapper per wrapper class, in order of first appearance.
  using WrapperList = std::vector<std::pair<const TypeInfo*, std::shared_ptr<WrapperLayoutRendererBase>>>;

  // Counts one reference on this thread's nesting depth for as long as it is parsed.
  struct DepthScope {
    DepthScope() { ++currentContext.depth; }
    ~DepthScope() { --currentContext.depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
  };

  void AppendSince(std::string& buffer, int32_t before) const {
    buffer.append(reader_.Text(), static_cast<std::size_t>(before), static_cast<std::size_t>(reader_.Position() - before));
  }
  // Reads one character and appends its bytes unchanged.
  void CopyOne(std::string& buffer) {
    const int32_t before = reader_.Position();
    reader_.Read();
    AppendSince(buffer, before);
  }

  static void AddLiteral(RendererList& list, std::string& buffer) {
    if (buffer.empty()) return;
    list.push_back(std::make_shared<LiteralLayoutRenderer>(std::move(buffer)));
    buffer.clear();
  }

  // Every run of neighbouring literals becomes one plain literal (a run of one stays as it is), whose
  // text changes with what the greatest of theirs changes with ("job-" and a folded process id: Run).
  static void MergeLiterals(RendererList& list) {
    RendererList merged;
    merged.reserve(list.size());
    for (std::size_t i = 0; i < list.size();) {
      const auto* first = dynamic_cast<const LiteralLayoutRenderer*>(list[i].get());
      std::size_t end = i + 1;
      if (first != nullptr) {
        while (end < list.size() && dynamic_cast<const LiteralLayoutRenderer*>(list[end].get()) != nullptr) ++end;
      }
      if (end - i == 1) {
        merged.push_back(std::move(list[i]));
      } else {
        std::string text;
        LayoutRenderers::TextVariance variance = LayoutRenderers::TextVariance::Fixed;
        for (std::size_t j = i; j < end; ++j) {
          text += static_cast<const LiteralLayoutRenderer&>(*list[j]).Text();
          variance = std::max(variance, list[j]->Variance());
        }
        auto literal = std::make_shared<LiteralLayoutRenderer>(std::move(text));
        literal->SetVariance(variance);
        merged.push_back(std::move(literal));
      }
      i = end;
    }
    list = std::move(merged);
  }

  // A renderer reference; the '$' is consumed, the reader is at '{'.
  std::shared_ptr<LayoutRenderer> ParseLayoutRenderer() {
    DepthScope depth;
    reader_.Read();  // '{'
    if (currentContext.depth > LayoutParser::kMaxNestingDepth) {
      Fail(policy_, kNestedTooDeeply);
      SkipReference();
      return std::make_shared<LiteralLayoutRenderer>();
    }

    const std::string name = reader_.ReadUntilMatch([](int32_t c) { return c == '}' || c == ':'; });
    bool unknown = false;
    std::shared_ptr<LayoutRenderer> renderer = GetLayoutRenderer(name, unknown);
    WrapperList wrappers;
    std::string previousName;
    for (;;) {
      const int32_t separator = reader_.Read();
      if (separator == -1 || separator == '}') break;

      std::string token = ParseParameterNameOrValue();
      std::string optionName;
      if (reader_.Peek() != '=') {
        optionName = SetDefaultPropertyValue(token, *renderer);
      } else {
        reader_.Read();  // '='
        optionName = std::string(Platform::Trim(token));
        Platform::Object* target = renderer.get();
        const PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(factory_, *renderer, optionName);
        if (property == nullptr) target = TryResolveAmbientLayoutWrapper(name, optionName, wrappers, property);
        if (property != nullptr) {
          ParseLayoutRendererPropertyValue(name, optionName, *target, *property);
        } else {
          const std::string value = ParseParameterValue();
          if (!optionName.empty() || !Platform::IsNullOrWhiteSpace(value)) {
            Fail(policy_, "${" + name + "} cannot assign unknown property '" + optionName + "='");
          }
        }
      }
      ValidatePreviousParameterName(previousName, optionName, *renderer);
      if (!optionName.empty()) previousName = std::move(optionName);
    }
    // The stand-in of a renderer that could not be made took the options only to read past them:
    // the reference renders nothing, whatever they set (a text, a padding).
    if (unknown) return std::make_shared<LiteralLayoutRenderer>();
    return BuildCompleteLayoutRenderer(std::move(renderer), wrappers);
  }

  // Passes over a reference too deep to compile, up to and including its closing '}', counting
  // braces ('\' protects the next character).
  void SkipReference() {
    int open = 1;
    for (int32_t c = reader_.Read(); c != -1; c = reader_.Read()) {
      if (c == '\\') {
        reader_.Read();
      } else if (c == '{') {
        ++open;
      } else if (c == '}' && --open == 0) {
        return;
      }
    }
  }

  // The renderer for the name; when none can be made, an empty literal and `unknown` set.
  std::shared_ptr<LayoutRenderer> GetLayoutRenderer(const std::string& name, bool& unknown) {
    std::shared_ptr<LayoutRenderer> renderer;
    try {
      Config::LayoutRendererFactory& kind = factory_.LayoutRendererFactory();
      if (policy_ == false) {
        std::shared_ptr<Platform::Object> item;
        if (kind.TryCreateInstance(name, item)) renderer = std::dynamic_pointer_cast<LayoutRenderer>(item);
        if (!renderer) InternalLogger::Debug("Failed to create LayoutRenderer with unknown type-alias: '{0}'", name);
      } else {
        renderer = Config::FactoryExtensions::CreateInstanceAs<LayoutRenderer>(kind, name);
      }
    } catch (...) {
      ReportCaught(policy_, [&](const std::string& message) {
        return "Failed to parse layout containing type: " + name + " - " + message;
      });
    }
    unknown = renderer == nullptr;
    if (unknown) renderer = std::make_shared<LiteralLayoutRenderer>();
    return renderer;
  }

  // The option name, or the default option's value: up to '$', ':', '=', '}' or '\', continued
  // (nested references and escapes) when it stopped at '$' or '\'.
  std::string ParseParameterNameOrValue() {
    std::string token = reader_.ReadUntilMatch([](int32_t c) { return IsAnyOf(c, "$:=}\\"); });
    const int32_t c = reader_.Peek();
    if (c == '$' || c == '\\') ParseLayoutParameterValue(token, "}:=");
    return token;
  }

  // A text value: up to '$', ':', '}' or '\', continued when it stopped at '$' or '\'; escapes are
  // decoded when a backslash stayed in the value.
  std::string ParseParameterStringValue() {
    std::string value = reader_.ReadUntilMatch([](int32_t c) { return IsAnyOf(c, "$:}\\"); });
    const int32_t c = reader_.Peek();
    if ((c == '$' || c == '\\') && ParseLayoutParameterValue(value, "}:")) {
      value = LayoutParser::EscapeUnicodeStringValue(value);
    }
    return value;
  }

  // Any other value: up to '}', ':' or '\'; past a backslash character by character.
  std::string ParseParameterValue() {
    std::string value = reader_.ReadUntilMatch([](int32_t c) { return IsAnyOf(c, "}:\\"); });
    if (reader_.Peek() != '\\') return value;
    bool backslashKept = false;
    for (int32_t c = reader_.Peek(); c != -1 && c != ':' && c != '}'; c = reader_.Peek()) {
      if (c != '\\') {
        CopyOne(value);
        continue;
      }
      reader_.Read();
      const int32_t next = reader_.Peek();
      if (next == -1) break;
      if (next != ':' && next != '}') {
        value += '\\';
        backslashKept = true;
      }
      CopyOne(value);
    }
    return backslashKept ? LayoutParser::EscapeUnicodeStringValue(value) : value;
  }

  // The continued scan: appends to `buffer` up to a stop character outside nested references.
  // Returns whether a backslash stayed in the value.
  bool ParseLayoutParameterValue(std::string& buffer, std::string_view stops) {
    int depth = 0;
    bool backslashKept = false;
    for (int32_t c = reader_.Peek(); c != -1; c = reader_.Peek()) {
      if (depth == 0 && IsAnyOf(c, stops)) break;
      if (c == '$') {
        reader_.Read();
        buffer += '$';
        if (reader_.Peek() == '{') {
          reader_.Read();
          buffer += '{';
          ++depth;
        }
      } else if (c == '}' && depth > 0) {
        reader_.Read();
        buffer += '}';
        --depth;
      } else if (c == '\\') {
        reader_.Read();
        const int32_t next = reader_.Peek();
        if (next == -1) break;
        if (depth > 0 || !(IsAnyOf(next, stops) || next == '$' || next == '=')) {
          buffer += '\\';
          backslashKept = true;
        }
        CopyOne(buffer);
      } else {
        CopyOne(buffer);
      }
    }
    return backslashKept;
  }

  // Reads the value of a found option by its type and assigns it.
  void ParseLayoutRendererPropertyValue(const std::string& name, const std::string& optionName,
                                        Platform::Object& target, const PropertyDescriptor& property) {
    const TypeInfo& type = property.PropertyType();
    if (IsLayoutType(type)) {
      std::string consumed;
      RendererList renderers = Compile(true, consumed);
      auto layout = std::make_shared<SimpleLayout>(std::move(renderers), std::move(consumed));
      Assign(name, [&] {
        std::optional<Value> typed = LayoutParser::TryMakeTypedLayout(type, layout);
        PropertyHelper::SetPropertyValueForObject(&target, typed ? *typed : Value(layout), property);
      });
      return;
    }
    const std::shared_ptr<const LayoutParser::ConditionOptionParser> conditions = ConditionParser();
    if (conditions->IsConditionType && conditions->IsConditionType(type)) {
      Value condition;
      try {
        if (!conditions->Parse) throw Platform::NotSupportedException();
        condition = conditions->Parse(reader_, factory_);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
        Fail(policy_,
             "${" + name + "} cannot parse ConditionExpression for property '" + optionName +
                 "='. Error: " + Platform::ExceptionMessage(error),
             error);
        ParseParameterValue();  // the option stays unset; its text is passed over
        return;
      }
      if (!condition.IsNull()) {
        Assign(name, [&] { PropertyHelper::SetPropertyValueForObject(&target, condition, property); });
      }
      return;
    }
    const std::string value = IsTextType(type) ? ParseParameterStringValue() : ParseParameterValue();
    Assign(name, [&] { PropertyHelper::SetPropertyFromString(target, property, value, factory_); });
  }

  // Runs an assignment; its configuration error goes under the policy, another failure becomes one.
  template <typename Assignment>
  void Assign(const std::string& name, Assignment&& assignment) {
    try {
      std::forward<Assignment>(assignment)();
    } catch (...) {
      ReportCaught(policy_, [&](const std::string& message) {
        return "Failed to parse layout containing type: " + name + " - " + message;
      });
    }
  }

  // Sets the renderer's default option from text; returns its name ("" when there is none).
  std::string SetDefaultPropertyValue(std::string value, LayoutRenderer& renderer) {
    const PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(factory_, renderer, "");
    if (property == nullptr) {
      Fail(policy_, "'" + TypeName(renderer) + "' has no default property to assign value " + value);
      return {};
    }
    const TypeInfo& type = property->PropertyType();
    if (IsLayoutType(type)) {
      // What the conversion from text does, compiled here under this compilation's policy, so a
      // nested failure reaches the caller as it is rather than inside a conversion error per level.
      std::shared_ptr<SimpleLayout> layout = MakeSimpleLayout(value, factory_, policy_);
      Assign(TypeName(renderer), [&] {
        std::optional<Value> typed = LayoutParser::TryMakeTypedLayout(type, layout);
        PropertyHelper::SetPropertyValueForObject(&renderer, typed ? *typed : Value(layout), *property);
      });
      return property->Name();
    }
    if (value.find('\\') != std::string::npos) value = LayoutParser::EscapeUnicodeStringValue(value);
    Assign(TypeName(renderer), [&] { PropertyHelper::SetPropertyFromString(renderer, *property, value, factory_); });
    return property->Name();
  }

  void ValidatePreviousParameterName(const std::string& previousName, const std::string& optionName,
                                     const LayoutRenderer& renderer) {
    if (previousName.empty() || optionName.empty()) return;
    if (!Platform::EqualsOrdinalIgnoreCase(previousName, optionName)) return;
    Fail(policy_, "'" + TypeName(renderer) + "' has same property '" + optionName + "=' assigned twice");
  }

  // The wrapper that an ambient option names, when the wrapper class has that option: the one of its
  // class this reference has already, else a new one added at the end. `property` receives the option.
  Platform::Object* TryResolveAmbientLayoutWrapper(const std::string& name, const std::string& optionName,
                                                    WrapperList& wrappers, const PropertyDescriptor*& property) {
    property = nullptr;
    if (optionName.empty()) return nullptr;
    std::shared_ptr<WrapperLayoutRendererBase> wrapper;
    try {
      std::shared_ptr<Platform::Object> item;
      if (factory_.AmbientRendererFactory().TryCreateInstance(optionName, item)) {
        wrapper = std::dynamic_pointer_cast<WrapperLayoutRendererBase>(item);
      }
    } catch (...) {
      ReportCaught(policy_, [&](const std::string& message) {
        return "Failed to parse layout containing type: " + name + " - " + message;
      });
    }
    if (!wrapper) return nullptr;
    const TypeInfo* type = &wrapper->GetType();
    bool known = false;
    for (const auto& [wrapperType, existing] : wrappers) {
      if (wrapperType == type) {
        wrapper = existing;
        known = true;
        break;
      }
    }
    property = PropertyHelper::TryGetPropertyInfo(factory_, *wrapper, optionName);
    if (property == nullptr) return nullptr;
    if (!known) wrappers.emplace_back(type, wrapper);
    return wrapper.get();
  }

  std::shared_ptr<LayoutRenderer> BuildCompleteLayoutRenderer(std::shared_ptr<LayoutRenderer> renderer,
                                                              const WrapperList& wrappers) {
    renderer = ApplyWrappers(std::move(renderer), wrappers);
    return ConvertToLiteralWhenPossible(std::move(renderer));
  }

  std::shared_ptr<LayoutRenderer> ApplyWrappers(std::shared_ptr<LayoutRenderer> current, const WrapperList& wrappers) {
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) {
      current = ConvertToLiteralWhenPossible(std::move(current));
      const std::shared_ptr<WrapperLayoutRendererBase>& wrapper = it->second;
      InternalLogger::Trace("Wrapping {0} with {1}", current->GetType().Name(), wrapper->GetType().Name());
      wrapper->SetInner(std::make_shared<SimpleLayout>(RendererList{std::move(current)}, std::string()));
      current = wrapper;
    }
    return current;
  }

  std::shared_ptr<LayoutRenderer> ConvertToLiteralWhenPossible(std::shared_ptr<LayoutRenderer> renderer) {
    if (!CanBeConvertedToLiteral(renderer)) return renderer;
    return ConvertToLiteral(*renderer);
  }

  // Whether everything reachable from the renderer, itself included, is exactly a SimpleLayout or of a
  // class that declares the fixed-output trait itself.
  bool CanBeConvertedToLiteral(const std::shared_ptr<LayoutRenderer>& renderer) {
    if (dynamic_cast<const LiteralLayoutRenderer*>(renderer.get()) != nullptr) return false;  // already one
    const auto declaresFixedOutput = [](const TypeInfo& type) {
      return type.FindAttribute(LayoutTraits::AppDomainFixedOutput, false) != nullptr;
    };
    if (!declaresFixedOutput(renderer->GetType())) return false;
    const auto items = Config::ObjectGraphScanner::FindReachableObjects<Internal::ISupportsInitialize>(
        factory_, true, {std::static_pointer_cast<Platform::Object>(renderer)});
    for (const auto& item : items) {
      const auto* object = dynamic_cast<const Platform::Object*>(item.get());
      if (object == nullptr) continue;
      const TypeInfo& type = object->GetType();
      if (type.FullName() != kSimpleLayoutType && !declaresFixedOutput(type)) return false;
    }
    return true;
  }

  // Renders the renderer once against a null event; keeps its raw value when it offers one, and
  // that its text is another in the next run (Variance Run: the process id).
  static std::shared_ptr<LayoutRenderer> ConvertToLiteral(LayoutRenderer& renderer) {
    const std::shared_ptr<LogEventInfo> nullEvent = LogEventInfo::CreateNullEvent();
    std::string text = renderer.Render(*nullEvent);
    const auto keepingRun = [&renderer](std::shared_ptr<LiteralLayoutRenderer> literal) {
      using LayoutRenderers::TextVariance;
      if (renderer.Variance() == TextVariance::Run) literal->SetVariance(TextVariance::Run);
      return literal;
    };
    if (!renderer.OffersRawValue()) return keepingRun(std::make_shared<LiteralLayoutRenderer>(std::move(text)));
    std::optional<Value> rawValue;
    try {
      Value value;
      if (renderer.TryGetRawValue(*nullEvent, value)) rawValue = std::move(value);
    } catch (...) {
      ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
        InternalLogger::Warn(error, "Exception in TryGetRawValue using '{0}.TryGetRawValue()'", TypeName(renderer));
      });
    }
    return keepingRun(std::make_shared<LiteralWithRawValueLayoutRenderer>(std::move(text), std::move(rawValue)));
  }

  SimpleStringReader& reader_;
  ConfigurationItemFactory& factory_;
  const std::optional<bool> policy_;
};

// Restores the thread's compile context when a compilation ends.
class CompileScope {
 public:
  explicit CompileScope(std::optional<bool> policy) : saved_(currentContext.policy) {
    currentContext.policy = policy;
    ++currentContext.activeCompilations;
  }
  ~CompileScope() {
    --currentContext.activeCompilations;
    currentContext.policy = saved_;
  }
  CompileScope(const CompileScope&) = delete;
  CompileScope& operator=(const CompileScope&) = delete;

 private:
  std::optional<bool> saved_;
};

bool IsQuickPathText(std::string_view text) {
  if (text.size() >= LayoutParser::kQuickPathLength) return false;
  return text.find_first_of("$\\}:") == std::string_view::npos;
}

std::shared_ptr<SimpleLayout> MakeSimpleLayout(std::string_view text, ConfigurationItemFactory& factory,
                                               std::optional<bool> policy) {
  if (text.empty()) return Layout::Empty();
  LayoutParser::CompiledLayout compiled = LayoutParser::CompileLayout(text, factory, policy);
  auto layout = std::make_shared<SimpleLayout>(std::move(compiled.Renderers), std::move(compiled.Text));
  layout->SetOriginalText(std::string(text));
  return layout;
}

// A layout-typed option set from text: compiled with the policy of the compilation that set it,
// or unset outside any.
std::shared_ptr<SimpleLayout> ConvertFromText(std::string_view text, ConfigurationItemFactory& factory) {
  const std::optional<bool> policy =
      currentContext.activeCompilations > 0 ? currentContext.policy : std::optional<bool>();
  return MakeSimpleLayout(text, factory, policy);
}

}  // namespace

// ---- LayoutParser -------------------------------------------------------------------------------

LayoutParser::CompiledLayout LayoutParser::CompileLayout(std::string_view text, ConfigurationItemFactory& factory,
                                                         std::optional<bool> throwConfigExceptions) {
  CompiledLayout result;
  if (text.empty()) return result;
  if (IsQuickPathText(text)) {
    result.Renderers.push_back(std::make_shared<LiteralLayoutRenderer>(std::string(text)));
    result.Text = std::string(text);
    return result;
  }
  CompileScope scope(throwConfigExceptions);
  SimpleStringReader reader{std::string(text)};
  Parser parser(reader, factory, throwConfigExceptions);
  result.Renderers = parser.Compile(false, result.Text);
  return result;
}

std::string LayoutParser::EscapeUnicodeStringValue(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i++];
    if (c != '\\') {
      result += c;
      continue;
    }
    if (i == text.size()) {
      result += '\\';
      break;
    }
    const char escaped = text[i++];
    switch (escaped) {
      case '0': result += '\0'; break;
      case 'a': result += '\a'; break;
      case 'b': result += '\b'; break;
      case 'f': result += '\f'; break;
      case 'n': result += '\n'; break;
      case 'r': result += '\r'; break;
      case 't': result += '\t'; break;
      case 'v': result += '\v'; break;
      case 'U': {
        const uint32_t value = GetUnicode(text, i, 8);
        Platform::AppendUtf8(result, value > 0x10FFFF || Platform::IsSurrogate(value) ? U'\uFFFD'
                                                                                      : static_cast<char32_t>(value));
        break;
      }
      case 'u':
      case 'x': {
        uint32_t value = GetUnicode(text, i, 4);
        if (Platform::IsHighSurrogate(value) && i + 1 < text.size() && text[i] == '\\' && (text[i + 1] == 'u' || text[i + 1] == 'x')) {
          std::size_t next = i + 2;
          const uint32_t low = GetUnicode(text, next, 4);
          if (Platform::IsLowSurrogate(low)) {
            value = Platform::ToCodePoint(value, low);
            i = next;
          }
        }
        Platform::AppendUtf8(result, Platform::IsSurrogate(value) ? U'\uFFFD' : static_cast<char32_t>(value));
        break;
      }
      default:
        result += escaped;
        break;
    }
  }
  return result;
}

LayoutParser::ConditionOptionParser LayoutParser::DefaultConditionOptionParser() {
  ConditionOptionParser parser;
  parser.IsConditionType = &LayoutParser::IsConditionExpressionType;
  return parser;
}

bool LayoutParser::IsConditionExpressionType(const TypeInfo& type) {
  for (const TypeInfo* current = &type; current != nullptr; current = current->BaseType()) {
    if (current->FullName() == kConditionExpressionType) return true;
  }
  return false;
}

LayoutParser::ConditionOptionParser LayoutParser::SetConditionOptionParser(ConditionOptionParser parser) {
  auto published = std::make_shared<const ConditionOptionParser>(std::move(parser));
  {
    std::lock_guard lock(HookMutex());
    ConditionParserSlot().swap(published);
  }
  return *published;  // the one it replaced
}

std::optional<Value> LayoutParser::TryMakeTypedLayout(const TypeInfo& type, std::shared_ptr<Layout> layout) {
  std::shared_ptr<Layout> typed = CreateTypedLayout(type, layout);
  if (!typed) return std::nullopt;
  return Value(std::static_pointer_cast<Platform::Object>(std::move(typed)));
}

void RegisterLayoutConversions() {
  auto& mapper = Config::PropertyConversionMapper::Instance();
  mapper.Register(Platform::TypeOf<Layout>(), [](std::string_view text, ConfigurationItemFactory& factory) {
    return Value(std::static_pointer_cast<Layout>(ConvertFromText(text, factory)));
  });
  mapper.Register(Platform::TypeOf<SimpleLayout>(), [](std::string_view text, ConfigurationItemFactory& factory) {
    return Value(ConvertFromText(text, factory));
  });
  mapper.RegisterGeneric("Inkwell.Layouts.Layout`1",
                         [](const TypeInfo& type, std::string_view text, ConfigurationItemFactory& factory) {
                           std::shared_ptr<Layout> layout = ConvertFromText(text, factory);
                           if (std::optional<Value> typed = LayoutParser::TryMakeTypedLayout(type, layout)) return *typed;
                           throw Platform::NotSupportedException("No layout conversion to " + type.FullName() + ".");
                         });
}

// ---- Layout and SimpleLayout entry points -------------------------------------------------------

std::shared_ptr<Layout> Layout::FromString(std::string_view text, Config::ConfigurationItemFactory* factory) {
  return MakeSimpleLayout(text, factory != nullptr ? *factory : ConfigurationItemFactory::Default(), std::nullopt);
}

std::shared_ptr<Layout> Layout::FromString(std::string_view text, bool throwConfigExceptions) {
  try {
    return MakeSimpleLayout(text, ConfigurationItemFactory::Default(), throwConfigExceptions);
  } catch (const InkwellConfigurationException&) {
    throw;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!throwConfigExceptions || ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    throw InkwellConfigurationException("Invalid Layout: " + std::string(text), error);
  }
}

std::string SimpleLayout::Evaluate(std::string_view text, Config::LoggingConfiguration* configuration,
                                   const LogEventInfo* logEvent, std::optional<bool> throwConfigExceptions) {
  if (text.empty()) return {};
  if (text.find('$') == std::string_view::npos || text.find('{') == std::string_view::npos ||
      text.find('}') == std::string_view::npos) {
    return std::string(text);
  }
  // Compiling: the flag, else the configuration's own factory's ThrowConfigExceptions, else the
  // global factory's settings. Rethrowing a configuration error: the flag, else the global settings.
  const ILogFactoryExceptionSettings* global = GlobalLogFactorySettings();
  const bool globalPolicy = global != nullptr && global->ThrowConfigExceptions().value_or(global->ThrowExceptions());
  const bool rethrowConfigErrors = throwConfigExceptions.value_or(globalPolicy);
  bool policy = rethrowConfigErrors;
  if (!throwConfigExceptions) {
    if (const auto own = Config::ConfigurationLogFactory(configuration)) {
      policy = own->ThrowConfigExceptions().value_or(globalPolicy);
    }
  }
  try {
    const std::shared_ptr<Layout> layout = Layout::FromString(text, policy);
    layout->Initialize(configuration);
    if (logEvent != nullptr) return layout->Render(*logEvent);
    const std::shared_ptr<LogEventInfo> nullEvent = LogEventInfo::CreateNullEvent();
    return layout->Render(*nullEvent);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    try {
      throw;
    } catch (const InkwellConfigurationException&) {
      if (rethrowConfigErrors) throw;
    } catch (...) {
    }
    InternalLogger::Warn(error, "Failed to Evaluate SimpleLayout: {0}", std::string(text));
    return std::string(text);
  }
}

}  // namespace Inkwell::Layouts
