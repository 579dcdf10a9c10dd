#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "compressor_deflate.hpp"
#include "formato_zip.hpp"

namespace zumbrelo {

// Block-sized buffers handed back by one thread and taken again by another. Without it each
// 1 MiB block would take fresh memory that the allocator gives back to the system once the
// block is written, and every page of it would be faulted in again for the next one.
class reserva_blocos {
public:
    explicit reserva_blocos(std::size_t maximo) : maximo_(maximo) {}

    // An empty buffer with room for a compressed block, spare or new.
    [[nodiscard]] bytes tomar()
    {
        {
            const std::lock_guard trava(mutex_);
            if (!livres_.empty()) {
                bytes b = std::move(livres_.back());
                livres_.pop_back();
                return b;
            }
        }
        bytes b;
        b.reserve(capacidade);
        return b;
    }

    // Keeps `b` for reuse if it is block-sized and fewer than `maximo` are spare; frees it otherwise.
    void devolver(bytes&& b)
    {
        if (b.capacity() < capacidade) return;
        b.clear();
        const std::lock_guard trava(mutex_);
        if (livres_.size() < maximo_) livres_.push_back(std::move(b));
    }

    // A whole block's worst case under Deflate, with room for its flush marker.
    static constexpr std::size_t capacidade = tamanho_bloco + tamanho_bloco / 1000 + 64;

private:
    const std::size_t maximo_;
    std::mutex mutex_;
    std::vector<bytes> livres_;
};

}  // namespace zumbrelo
