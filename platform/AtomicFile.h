// File: platform/AtomicFile.h
//
// Replacing a file whole: the new content goes to a temporary file beside the target, which is
// renamed over the target only once it is complete. Readers (and later runs of the program) find
// either the old file or the whole new one, never a truncated mix; on any failure the temporary is
// removed and the target is left as it was. Nothing is ever created under the target's own name
// before the rename.
//
// The temporary's name is short whatever the target's length (".quillon-", 16 random hexadecimal
// digits, ".tmp"), so it fits the file system's name limit wherever the target's name does, and is
// made exclusively (O_EXCL), so two writers never share one. Every step goes through the current
// file-system layer (FileSystemAccess::Current()), so tests can inject faults. Failures name the
// target, never the temporary (a full disk reports the file the caller asked for).
//
// A program that calls RemoveTemporariesOnInterrupt() at its start also loses no temporary to
// Ctrl-C: SIGINT, SIGTERM or SIGHUP during a replacement removes the temporary, then ends the
// process as the signal would have (the target stays as it was), also when a second one arrives
// meanwhile.
//
// Example:
//   Platform::AtomicFile::WriteAllBytes(settingsPath, bytes);
//   Platform::AtomicFile::Write(emlPath, [&](Platform::Stream& file) { message.WriteTo(file); });
#pragma once

#include <functional>
#include <string>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace Platform::AtomicFile {

// Write: makes the temporary, hands `write` a buffered, write-only stream over it (it cannot seek),
// then renames the temporary over path. An existing target must be one this process could open for writing: a
// read-only file or a folder in its place raises UnauthorizedAccessException and stays as it is.
// The new file keeps an existing target's permission bits (less the umask); a new one gets 0666
// less the umask. Failures: the file-system layer's kinds, naming path (a missing folder is
// DirectoryNotFoundException); whatever `write` raises passes on unchanged.
void Write(const std::string& path, const std::function<void(Stream&)>& write);

// WriteAllBytes: Write with the whole content given, written through the file-system layer.
void WriteAllBytes(const std::string& path, ByteSpan bytes);

// RemoveTemporariesOnInterrupt: from now on SIGINT, SIGTERM and SIGHUP first remove the temporary
// of every replacement in progress (of any thread), then end the process with the signal's own
// default action. A signal that is ignored or already has a handler is left as it is. The handler
// only unlinks names kept in a fixed table (eight replacements at once, names below 4096 bytes;
// beyond that a temporary is not covered) and re-raises the signal, all async-signal-safe. The
// first handler to run owns the ending: one that another thread runs meanwhile (the first one's
// thread blocks the three signals) waits for it to end the process. Call it once, early, from the
// main thread.
void RemoveTemporariesOnInterrupt();

// Tests only: `hook` runs inside the interrupt handler just before it removes each temporary, with
// that temporary's path, so a test can act while the handler is at work. It must be
// async-signal-safe. nullptr, the default, removes it.
void SetBeforeInterruptRemovalForTesting(void (*hook)(const char* temporary));

}  // namespace Platform::AtomicFile
