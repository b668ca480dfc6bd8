/*
 * While a RecordingProcessStarter lives, it installs a Starter in place of the platform's process
 * starter. The Starter records each ProcessStartInfo, each WaitForExit timeout and each disposal,
 * and starts nothing. Settings and records sit in the shared Starter under one mutex. Each
 * RecordedProcess holds a shared_ptr to it, so a process can still record after the
 * RecordingProcessStarter is gone.
 */
#include "testing/RecordingProcessStarter.h"

#include <mutex>
#include <utility>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace TestSupport {

class RecordingProcessStarter::Starter final : public Platform::ProcessStarter,
                                               public std::enable_shared_from_this<Starter> {
 public:
  // onStart_ is copied under the lock and called outside it, so the action may call Starts() or
  // anything else that takes the same mutex.
  std::unique_ptr<Platform::Process> Start(const Platform::ProcessStartInfo& info) override {
    std::function<void(const Platform::ProcessStartInfo&)> action;
    {
      std::lock_guard lock(mutex_);
      starts_.push_back(info);
      action = onStart_;
    }
    if (action) action(info);
    std::lock_guard lock(mutex_);
    // The start is recorded and the action runs even when failure_ makes this start throw.
    if (failure_) std::rethrow_exception(failure_);
    // Ids are 1000 plus the count of starts: the first gives 1001, the second 1002. waitResult_ is
    // copied here, so a later SetWaitResult changes only later starts.
    return std::make_unique<RecordedProcess>(shared_from_this(), 1000 + static_cast<int>(starts_.size()), waitResult_);
  }

  mutable std::mutex mutex_;
  std::function<void(const Platform::ProcessStartInfo&)> onStart_;
  bool waitResult_ = true;
  std::exception_ptr failure_;
  std::vector<Platform::ProcessStartInfo> starts_;
  std::vector<int> waits_;
  int disposals_ = 0;

 private:
  class RecordedProcess final : public Platform::Process {
   public:
    RecordedProcess(std::shared_ptr<Starter> owner, int id, bool waitResult)
        : owner_(std::move(owner)), id_(id), waitResult_(waitResult) {}
    ~RecordedProcess() override { Dispose(); }

    int Id() const override { return id_; }
    // A disposed process throws before recording, so Waits() lists only waits on live processes.
    bool WaitForExit(int milliseconds) override {
      if (disposed_) throw Platform::InvalidOperationException(Platform::Wordings::ProcessNotAssociated);
      std::lock_guard lock(owner_->mutex_);
      owner_->waits_.push_back(milliseconds);
      return waitResult_;
    }
    void Dispose() override {
      // disposed_ makes Dispose run once, so an explicit Dispose followed by the destructor counts
      // as a single disposal.
      if (disposed_) return;
      disposed_ = true;
      std::lock_guard lock(owner_->mutex_);
      ++owner_->disposals_;
    }

   private:
    std::shared_ptr<Starter> owner_;
    int id_;
    bool waitResult_;
    bool disposed_ = false;
  };
};

// previous_ holds what Install returned, and the destructor installs it again.
RecordingProcessStarter::RecordingProcessStarter()
    : starter_(std::make_shared<Starter>()), previous_(Platform::ProcessStarter::Install(starter_)) {}

RecordingProcessStarter::~RecordingProcessStarter() { Platform::ProcessStarter::Install(previous_); }

RecordingProcessStarter& RecordingProcessStarter::OnStart(std::function<void(const Platform::ProcessStartInfo&)> action) {
  std::lock_guard lock(starter_->mutex_);
  starter_->onStart_ = std::move(action);
  return *this;
}

RecordingProcessStarter& RecordingProcessStarter::SetWaitResult(bool ended) {
  std::lock_guard lock(starter_->mutex_);
  starter_->waitResult_ = ended;
  return *this;
}

RecordingProcessStarter& RecordingProcessStarter::FailWith(std::exception_ptr failure) {
  std::lock_guard lock(starter_->mutex_);
  starter_->failure_ = std::move(failure);
  return *this;
}

std::vector<Platform::ProcessStartInfo> RecordingProcessStarter::Starts() const {
  std::lock_guard lock(starter_->mutex_);
  return starter_->starts_;
}

std::vector<int> RecordingProcessStarter::Waits() const {
  std::lock_guard lock(starter_->mutex_);
  return starter_->waits_;
}

int RecordingProcessStarter::Disposals() const {
  std::lock_guard lock(starter_->mutex_);
  return starter_->disposals_;
}

}  // namespace TestSupport
