// RunParts: a job made of independent parts, run on all of the machine's cores. Used where a
// table of a few hundred megabytes is scanned or hashed while the user waits.
#pragma once

#include <QtGlobal>

#include <functional>

namespace gm {

// Calls run(i) once for each i in [0, parts), on up to as many threads as there are cores, the
// calling one among them; returns when all are done. When no further thread can be started (a
// small memory cap), the threads that could be do all the parts.
void RunParts(qsizetype parts, const std::function<void(qsizetype part)>& run);

// True when the process runs under a cap on its address space (ulimit -v on a small server).
// Every thread takes address space of its own (its stack, and on glibc an allocation arena of
// tens of megabytes once it allocates): work that can be done on one core then keeps to one,
// so that the memory goes to what the work holds.
bool AddressSpaceCapped();

// For a process that reads a folder's tables one after another and then exits (the command
// line's check): memory freed after one table is kept for the next instead of being handed back
// to the system and faulted in again page by page, which costs a million-row table a third of
// its time. Where the C library has no such setting, or the address space is capped, nothing.
void KeepFreedMemoryForReuse();

}  // namespace gm
