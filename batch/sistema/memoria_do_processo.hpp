#pragma once

namespace zumbrelo {

// A run takes and lets go of buffers of a megabyte and more, part after part, on several
// threads. By default glibc hands such memory back to the system as soon as it is free, and
// the next part faults it in again page by page, which among small files costs more than
// reading some of them: from the first call on, it is kept for reuse instead, up to what a run
// holds at once.
//
// Where the address space is bounded (ulimit -v), the threads share one arena: glibc gives each
// thread an arena of its own, and each reserves 64 MiB of address space (128 MiB while it is
// being made), which under a bound takes the room the run's buffers need at random moments.
void guardar_memoria_entre_partes();

// While one lives, freed memory goes back to the system as glibc does by default. For a run
// whose reads wait for the device: the device sets its pace rather than the page faults, and each
// of its readers' arenas would otherwise keep all it ever held.
class memoria_devolvida_ao_sistema {
public:
    memoria_devolvida_ao_sistema();
    ~memoria_devolvida_ao_sistema();
    memoria_devolvida_ao_sistema(const memoria_devolvida_ao_sistema&) = delete;
    memoria_devolvida_ao_sistema& operator=(const memoria_devolvida_ao_sistema&) = delete;
};

}  // namespace zumbrelo
