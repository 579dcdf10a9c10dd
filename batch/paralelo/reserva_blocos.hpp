#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "buffer_bloco.hpp"

namespace zumbrelo {

// Block-sized buffers handed back by one thread and taken again by another. Without it each
// 1 MiB block would take fresh memory that the allocator gives back to the system once the
// block is written, and every page of it would be faulted in again for the next one.
class reserva_blocos {
public:
    explicit reserva_blocos(std::size_t maximo) : maximo_(maximo) {}

    // An empty buffer with room for a whole block, as read or compressed; spare or new.
    [[nodiscard]] buffer_bloco tomar()
    {
        {
            const std::lock_guard trava(mutex_);
            if (!livres_.empty()) {
                buffer_bloco b = std::move(livres_.back());
                livres_.pop_back();
                return b;
            }
        }
        buffer_bloco b;
        b.reserve(capacidade);
        return b;
    }

    // Keeps `b` for reuse if it is block-sized and fewer than `maximo` are spare; frees it otherwise.
    void devolver(buffer_bloco&& b)
    {
        if (b.capacity() < capacidade) return;
        b.clear();
        const std::lock_guard trava(mutex_);
        if (livres_.size() < maximo_) livres_.push_back(std::move(b));
    }

    // A whole block's worst case under Deflate with its flush marker, as compressor_deflate's
    // limite_saida gives it at level 6, windowBits 15 and memLevel 8 (a test holds the two
    // together).
    static constexpr std::size_t capacidade = tamanho_bloco + tamanho_bloco / 1000 + 64;

private:
    const std::size_t maximo_;
    std::mutex mutex_;
    std::vector<buffer_bloco> livres_;
};

}  // namespace zumbrelo
