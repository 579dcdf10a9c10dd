#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zumbrelo::teste {

// A file system mounted at `onde` for the length of a test (it needs root), unmounted at the end.
class montagem {
public:
    // Runs `comando`, which mounts something at `onde` (creating the folder first).
    montagem(const std::vector<std::string>& comando, std::filesystem::path onde);
    ~montagem();
    montagem(const montagem&) = delete;
    montagem& operator=(const montagem&) = delete;

    [[nodiscard]] bool montada() const { return montada_; }

private:
    std::filesystem::path onde_;
    bool montada_ = false;
};

// The command that mounts a tmpfs of `bytes` at `onde`.
[[nodiscard]] std::vector<std::string> montar_tmpfs(const std::filesystem::path& onde, std::size_t bytes);

}  // namespace zumbrelo::teste
