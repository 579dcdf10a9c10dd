#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "compressor_deflate.hpp"

namespace zumbrelo {

// The compressors the workers take turns with: one for each thread that may compress at once.
// More workers than that read, each of them waiting on the device when the data is not in
// memory, while no more of them compress than there are compressors: Deflate never has more
// threads than the cores it was given. A compressor is made on its first use, so that its
// failure is a block's.
class vez_de_comprimir {
public:
    explicit vez_de_comprimir(std::size_t quantos) : compressores_(quantos)
    {
        for (std::size_t i = 0; i < quantos; ++i) livres_.push_back(i);
    }

    // A compressor, waited for until one is free, and held until the object goes.
    class vez {
    public:
        explicit vez(vez_de_comprimir& dono) : dono_(&dono), indice_(dono.tomar()) {}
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

private:
    std::size_t tomar()
    {
        std::unique_lock travada(mutex_);
        ha_livre_.wait(travada, [&] { return !livres_.empty(); });
        const std::size_t indice = livres_.back();
        livres_.pop_back();
        return indice;
    }

    void devolver(std::size_t indice)
    {
        {
            const std::lock_guard travada(mutex_);
            livres_.push_back(indice);
        }
        ha_livre_.notify_one();
    }

    std::vector<std::optional<compressor_deflate>> compressores_;  // each used by one holder at a time
    std::mutex mutex_;
    std::condition_variable ha_livre_;
    std::vector<std::size_t> livres_;
};

}  // namespace zumbrelo
