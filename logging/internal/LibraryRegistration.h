// The logging library's module in the type registry: "Inkwell" (full name "Inkwell,
// Version=1.0.0.0, Culture=neutral, PublicKeyToken=null", namespace prefix "Inkwell::", searched by
// default), with the library's classes under their dotted names ("Inkwell.LogLevel",
// "Inkwell.Time.FastLocalTimeSource", ...).
//
// RegisterLibrary registers it once per process (later calls return the same module). The log
// manager, every log factory and the item factory call it on first use; tests call it directly.
#pragma once

#include "platform/ModuleInfo.h"

namespace Inkwell::Internal {

const Platform::ModuleInfo& RegisterLibrary();

}  // namespace Inkwell::Internal
