// The serial loop on the main thread: one cycle every 10 ms. Until a
// command enables it, a cycle is nothing but the sleep; afterwards it stays
// enabled (a closed port simply reads nothing and writes nothing).
#pragma once

struct Lineward;

constexpr unsigned kSerialCycleMs = 10;
constexpr unsigned kSerialReadBytes = 128;

// One cycle without its sleep: timers, read and parse, the importer when
// an archive is complete (with the link mutex released), the next frame.
void serialCycle(Lineward& lw);

// For ever: serialCycle, then the 10 ms sleep.
[[noreturn]] void serialLoop(Lineward& lw);
