#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace zumbrelo {

// How long a thread that can't open a file or a folder for want of descriptors waits for the
// run's other threads to give some back while none does, before the run stops for it.
inline constexpr std::chrono::seconds espera_por_descritores{2};

// The pauses between tries of something that waits on other threads: 100 µs at first, doubling
// up to 10 ms, so that a short wait costs little and a long one no core; due (vencida) once
// `prazo` has passed since it began or since the last sign that things move (recomecar).
class espera_com_prazo {
public:
    using relogio = std::chrono::steady_clock;

    explicit espera_com_prazo(relogio::duration prazo) : prazo_(prazo) {}

    void recomecar() { desde_ = relogio::now(); }
    [[nodiscard]] bool vencida() const { return relogio::now() - desde_ > prazo_; }
    void pausar()
    {
        std::this_thread::sleep_for(pausa_);
        pausa_ = std::min(pausa_ * 2, std::chrono::microseconds{10'000});
    }

private:
    relogio::duration prazo_;
    relogio::time_point desde_ = relogio::now();
    std::chrono::microseconds pausa_{100};
};

}  // namespace zumbrelo
