// Facts about the calling thread: a small managed id and a name.
//
// Managed ids: the main thread (the one whose kernel thread id is the process id) is 1, whichever
// thread asks first; every other thread gets 2, 3, ... the first time it asks, and keeps its id for
// its life. Ids are never reused within a process.
//
// The name is the calling thread's own, empty until SetCurrentName; it is not given to the kernel
// and not inherited by threads the thread starts. Once the thread's thread-local objects are gone
// (at its end, or in exit() before the exit handlers run) it reads as empty again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform::Thread {

int32_t CurrentManagedThreadId() noexcept;
bool IsMainThread() noexcept;
const std::string& CurrentName() noexcept;
void SetCurrentName(std::string_view name);

}  // namespace Platform::Thread
