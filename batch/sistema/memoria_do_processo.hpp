#pragma once

namespace zumbrelo {

// Where the address space is bounded (ulimit -v), the run's threads share one malloc arena:
// glibc gives each thread an arena of its own, and each reserves 64 MiB of address space
// (128 MiB while it is being made), which under a bound takes the room the run's buffers need at
// random moments. Elsewhere glibc's own defaults stand. Once a process is enough.
void uma_arena_sob_espaco_limitado();

}  // namespace zumbrelo
