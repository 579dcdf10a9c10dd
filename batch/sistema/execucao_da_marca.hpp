#pragma once

// Which run wrote a destination's mark, told well enough for a later run on the same machine
// to know whether it still runs. A lock on the mark proves nothing by itself: any user who may
// read the folder can take one and hold it, and only a run that is gone for sure may be
// replaced while its mark is locked.

#include <string>
#include <string_view>

namespace zumbrelo {

// This run, as a mark names it: the system's boot, the namespace of its process numbers, its
// process number and when that process started, in one line.
[[nodiscard]] std::string esta_execucao();

// What can be told of the run that a mark's text names (after its first word, the mark's own).
enum class execucao_marcada {
    viva,         // it ran on this very boot, in this namespace of process numbers, and still runs
    terminada,    // the same, and no process of its number that started when it did is alive
    desconhecida, // nothing can be told: a mark written on another machine (a share) or in a
                  // container, by an earlier version, or no mark at all
};
[[nodiscard]] execucao_marcada execucao_da_marca(std::string_view texto_da_marca);

}  // namespace zumbrelo
