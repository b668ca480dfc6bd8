#include "logging/LogFactoryFormatting.h"

#include <atomic>
#include <mutex>

#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/message_templates/ValueFormatter.h"

namespace Inkwell {

namespace {

std::atomic<DefaultMessageFormatterAccessor> g_accessor{nullptr};

// The formatters registered in the library's service repository, kept up to date by its
// TypeRegistered event so that a read takes no lock of the repository.
class LibraryFormatters {
 public:
  static LibraryFormatters& Instance() {
    // Never destroyed: events may still use the formatters while the process exits.
    static LibraryFormatters* instance = new LibraryFormatters();
    return *instance;
  }

  std::shared_ptr<const ILogMessageFormatter> MessageFormatter() const { return messageFormatter_.Load(); }
  std::shared_ptr<IValueFormatter> ValueFormatter() const { return valueFormatter_.Load(); }

 private:
  LibraryFormatters() : repository_(Config::LibraryServiceRepository()) {
    // Subscribed before the first read, so no registration falls between the two.
    connection_ = repository_->TypeRegistered().Add(
        [this](Config::ServiceRepository*, const Config::ServiceRepositoryUpdateEventArgs& args) {
          if (args.ServiceType() == Config::ServiceType::Of<ILogMessageFormatter>() ||
              args.ServiceType() == Config::ServiceType::Of<IValueFormatter>()) {
            Refresh();
          }
        });
    Refresh();
  }

  void Refresh() {
    // Read and stored under one lock, so racing registrations leave the latest entries in place.
    std::lock_guard<std::mutex> lock(refresh_);
    // An entry boxed as another type reads as none and leaves the previous formatter in place.
    if (auto formatter = repository_->TryGetService<const ILogMessageFormatter>()) messageFormatter_.Store(formatter);
    if (auto formatter = repository_->TryGetService<IValueFormatter>()) valueFormatter_.Store(formatter);
  }

  std::shared_ptr<Config::ServiceRepositoryInternal> repository_;
  std::mutex refresh_;
  Internal::PublishedPointer<const ILogMessageFormatter> messageFormatter_;
  Internal::PublishedPointer<IValueFormatter> valueFormatter_;
  Platform::EventConnection connection_;
};

}  // namespace

DefaultMessageFormatterAccessor SetDefaultMessageFormatterAccessor(DefaultMessageFormatterAccessor accessor) noexcept {
  return g_accessor.exchange(accessor, std::memory_order_acq_rel);
}

std::shared_ptr<const ILogMessageFormatter> DefaultMessageFormatter() {
  if (const DefaultMessageFormatterAccessor accessor = g_accessor.load(std::memory_order_acquire)) {
    if (std::shared_ptr<const ILogMessageFormatter> formatter = accessor()) return formatter;
  }
  return LibraryFormatters::Instance().MessageFormatter();
}

std::shared_ptr<IValueFormatter> DefaultValueFormatter() { return LibraryFormatters::Instance().ValueFormatter(); }

}  // namespace Inkwell
