#pragma once

// Whether the module's static objects are being destroyed because the process ends, not because the module unloads.
// The process has then stopped its other threads wherever they were, one perhaps holding a lock, and takes with it
// whatever the module holds: a teardown that could wait for another thread is left to it.
//
// Only the objects that each DLL links of its own, in place of the runtime's pieces, can ask.
bool ProcessEnds() noexcept;
