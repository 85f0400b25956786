#pragma once

// How the process keeps its heap: a program that waits in the tray most of its life gives
// back what a selection used.
namespace ProcessMemory {

// Set once at start, before anything allocates much: blocks of 1 MiB and more (screen
// pictures, the recognition engines' buffers) get a mapping of their own and go back to
// the system when freed.
void returnLargeBlocks();

// Hands the free memory kept in the heaps (the engine threads' too) back to the system.
void giveBackFreeMemory();

} // namespace ProcessMemory
