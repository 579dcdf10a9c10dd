#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "compressor_deflate.hpp"
#include "posicao_lote.hpp"

namespace zumbrelo {

// The compressors the workers take turns with: one for each thread that may compress at once.
// More workers than that read, each of them waiting on the device when the data is not in
// memory, while no more of them compress than there are compressors: Deflate never has more
// threads than the cores it was given. A compressor is made on its first use, so that its
// failure is a block's.
//
// A compressor set free goes to the waiting piece that comes first in the archive: the writer
// waits for that one, and what was read far ahead can wait.
class vez_de_comprimir {
public:
    explicit vez_de_comprimir(std::size_t quantos) : compressores_(quantos)
    {
        for (std::size_t i = 0; i < quantos; ++i) livres_.push_back(i);
    }

    // A compressor for the piece at `onde`, waited for until one is free for it, and held until
    // the object goes.
    class vez {
    public:
        vez(vez_de_comprimir& dono, posicao_lote onde) : dono_(&dono), indice_(dono.tomar(onde)) {}
        vez(const vez&) = delete;
        vez& operator=(const vez&) = delete;
        ~vez() { dono_->devolver(indice_); }

        compressor_deflate& compressor()
        {
            std::optional<compressor_deflate>& c = dono_->compressores_[indice_];
            if (!c) c.emplace();
            return *c;
        }

    private:
        vez_de_comprimir* dono_;
        std::size_t indice_;
    };

    // How many wait for a compressor now.
    [[nodiscard]] std::size_t esperando()
    {
        const std::lock_guard travada(mutex_);
        return esperando_.size();
    }

private:
    std::size_t tomar(posicao_lote onde)
    {
        std::unique_lock travada(mutex_);
        if (livres_.empty() || (!esperando_.empty() && esperando_.begin()->first < onde)) {
            std::condition_variable minha_vez;
            const auto eu = esperando_.emplace(onde, &minha_vez);
            minha_vez.wait(travada, [&] { return !livres_.empty() && esperando_.begin() == eu; });
            esperando_.erase(eu);
            if (livres_.size() > 1) avisar_o_primeiro();
        }
        const std::size_t indice = livres_.back();
        livres_.pop_back();
        return indice;
    }

    void devolver(std::size_t indice)
    {
        const std::lock_guard travada(mutex_);
        livres_.push_back(indice);
        avisar_o_primeiro();
    }

    // Under the lock, so that the waiter, and its condition with it, is still there.
    void avisar_o_primeiro()
    {
        if (!esperando_.empty()) esperando_.begin()->second->notify_one();
    }

    std::vector<std::optional<compressor_deflate>> compressores_;  // each used by one holder at a time
    std::mutex mutex_;
    std::vector<std::size_t> livres_;
    // Who waits for a compressor, first in the archive first; each waits on its own condition.
    std::multimap<posicao_lote, std::condition_variable*> esperando_;
};

}  // namespace zumbrelo
