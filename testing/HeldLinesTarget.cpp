/*
 * A probe target that holds rendered lines until a flush appends the new ones to a file, plus a
 * helper that makes it the only target of the shared log configuration. written_ records how far
 * the file has caught up with Lines(). Close appends "closed" before the base close runs.
 */
#include "testing/HeldLinesTarget.h"

#include <fstream>
#include <memory>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogLevel.h"
#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"

namespace TestSupport {

HeldLinesTarget::HeldLinesTarget(std::string name, std::string path, bool hangInFlush)
    : ProbeTarget(std::move(name)), path_(std::move(path)), hangInFlush_(hangInFlush) {}

void HeldLinesTarget::Append(const std::string& text) const {
  // The file is reopened in append mode on every call, and binary mode keeps each '\n' unchanged.
  std::ofstream file(path_, std::ios::app | std::ios::binary);
  file << text << '\n';
}

void HeldLinesTarget::FlushAsync(Inkwell::AsyncContinuation asyncContinuation) {
  // Returning without calling the continuation leaves the flush pending forever.
  if (hangInFlush_) return;  // never calls back
  const std::vector<std::string> lines = Lines();
  for (; written_ < lines.size(); ++written_) Append(lines[written_]);
  asyncContinuation(nullptr);
}

void HeldLinesTarget::CloseTarget() {
  // "closed" is written before the base class closes the target.
  Append("closed");
  ProbeTarget::CloseTarget();
}

void ConfigureHeldLinesLogging(const std::string& path, bool hangInFlush) {
  Inkwell::InternalLogger::SetLogLevel(Inkwell::LogLevel::Info);
  // The internal log goes to a sibling file, so it never mixes with the target's lines.
  Inkwell::InternalLogger::SetLogFile(path + ".internal");
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>();
  configuration->AddRule(Inkwell::LogLevel::Debug, Inkwell::LogLevel::Fatal,
                         std::make_shared<HeldLinesTarget>("logfile", path, hangInFlush), "*");
  Inkwell::LogManager::SetConfiguration(configuration);
}

}  // namespace TestSupport
