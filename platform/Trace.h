// Diagnostic trace: a process-wide, thread-safe sink for lines users normally never see.
// By default the lines are discarded; tests and tools install a sink to read them.
#pragma once

#include <functional>
#include <string_view>

namespace Platform::Trace {

using Sink = std::function<void(std::string_view line)>;

// Hands one line to the installed sink (or drops it). Safe from any thread; the sink is called
// under a lock, so lines never interleave.
void WriteLine(std::string_view line);

// Installs a sink (an empty one discards) and returns the previous one.
Sink SetSink(Sink sink);

}  // namespace Platform::Trace
