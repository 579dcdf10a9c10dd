#pragma once

#include <filesystem>
#include <string>

namespace zumbrelo::teste {

// What the file system of a test's folder can do, asked before a test leans on it: where it
// can't, the test skips with the reason these give (empty when it can). A ramfs takes no lease,
// FAT keeps no change time and no holes, and each kernel stamps times from a clock of its own.

// Whether a write lease (F_SETLEASE, as Samba's oplocks take) can be set on a file in `pasta`.
[[nodiscard]] std::string sem_lease(const std::filesystem::path& pasta);

// Whether a file in `pasta` made long by a truncate takes no room on the disk for its holes.
[[nodiscard]] std::string sem_arquivos_esparsos(const std::filesystem::path& pasta);

// Sets the file's mode again to what it is, which moves its change time alone. Before Linux
// 6.13 (and on a ramfs still) every time comes from a clock that moves once a scheduler tick,
// so a change within the tick of the file's last write leaves its status as it was: this sets
// the mode again until the change time has really moved. False when it never moves (a file
// system that keeps no change time of its own).
[[nodiscard]] bool mudar_so_o_tempo_de_alteracao(const std::filesystem::path& arquivo);

}  // namespace zumbrelo::teste
