#pragma once

#include <cstdint>

namespace zumbrelo {

// Whether the device makes the calls wait (a cold disk, a share), judged from what the calls
// say (see `esperou` in sistema_arquivos.hpp). From memory a call sleeps now and then too, where
// the kernel reads further ahead, so one that waited proves nothing: the device is taken to make
// calls wait once a quarter of those counted so far in a window waited, at least
// `esperas_minimas` of them (a slow device is seen after a few calls), and to have stopped after
// a window with fewer than a quarter. The walk judges its listings by it, the compression its
// reads; each keeps its own, under its own lock.
class espera_do_dispositivo {
public:
    static constexpr std::uint64_t janela = 256;
    static constexpr std::uint64_t esperas_que_contam = janela / 4;
    static constexpr std::uint64_t esperas_minimas = 4;

    // Counts `feitas` calls, `esperaram` of which waited.
    void contar(std::uint64_t feitas, std::uint64_t esperaram)
    {
        na_janela_ += feitas;
        esperas_ += esperaram;
        if (esperas_ >= esperas_minimas && 4 * esperas_ >= na_janela_) espera_ = true;
        if (na_janela_ >= janela) {
            espera_ = esperas_ >= esperas_que_contam;
            na_janela_ = esperas_ = 0;
        }
    }

    [[nodiscard]] bool espera() const { return espera_; }

private:
    bool espera_ = false;
    std::uint64_t na_janela_ = 0;
    std::uint64_t esperas_ = 0;
};

}  // namespace zumbrelo
