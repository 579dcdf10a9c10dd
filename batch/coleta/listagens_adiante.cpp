#include "listagens_adiante.hpp"

#include <algorithm>
#include <bit>
#include <system_error>
#include <utility>

namespace zumbrelo {
namespace {

// Enough listings at once for a share's round trips or an SSD's queue, as for the reads.
constexpr unsigned ajudantes_no_maximo = 16;

}  // namespace

listagens_adiante::~listagens_adiante()
{
    {
        const std::lock_guard travada(mutex_);
        parar_ = true;
    }
    ha_pedido_.notify_all();
    for (std::thread& t : ajudantes_) t.join();
}

bool listagens_adiante::vale_a_pena()
{
    const std::lock_guard travada(mutex_);
    return std::popcount(ultimas_) >= 2;
}

void listagens_adiante::contar(bool esperou) { ultimas_ = (ultimas_ << 1) | (esperou ? 1u : 0u); }

void listagens_adiante::pedir(std::size_t pasta, std::shared_ptr<const pasta_aberta> pai, std::string nome,
                              std::string caminho)
{
    {
        const std::lock_guard travada(mutex_);
        pedidos_.emplace(pasta, pedido{std::move(pai), std::move(nome), std::move(caminho)});
        fila_.push_back(pasta);
        // One more thread while every one made is busy, up to the most. Without it, what no
        // thread began the walk lists itself.
        if (ajudantes_.size() < ajudantes_no_maximo && fila_.size() > ociosos_) {
            try {
                ajudantes_.emplace_back([this] { ajudar(); });
            } catch (const std::system_error&) {
            }
        }
    }
    ha_pedido_.notify_one();
}

listagem listagens_adiante::tomar(std::size_t pasta, const pasta_aberta* pai, std::string_view nome,
                                  const std::string& caminho)
{
    std::unique_lock travada(mutex_);
    const auto achado = pedidos_.find(pasta);
    if (achado != pedidos_.end() && achado->second.comecado) {
        ha_pronto_.wait(travada, [&] { return achado->second.pronto; });
        pedido feito = std::move(achado->second);
        pedidos_.erase(achado);
        if (feito.falha) std::rethrow_exception(feito.falha);
        return std::move(feito.feita);
    }
    if (achado != pedidos_.end()) {
        // Not begun: the walk lists it itself rather than wait for a thread to.
        fila_.erase(std::find(fila_.begin(), fila_.end(), pasta));
        pedidos_.erase(achado);
    }
    travada.unlock();
    listagem feita = sistema_.listar_pasta(pai, nome, caminho);
    travada.lock();
    contar(feita.esperou);
    return feita;
}

void listagens_adiante::ajudar()
{
    std::unique_lock travada(mutex_);
    for (;;) {
        ++ociosos_;
        ha_pedido_.wait(travada, [&] { return parar_ || !fila_.empty(); });
        --ociosos_;
        if (parar_) return;
        pedido& p = pedidos_.at(fila_.front());
        fila_.pop_front();
        p.comecado = true;
        travada.unlock();
        listagem feita;
        std::exception_ptr falha;
        try {
            feita = sistema_.listar_pasta(p.pai.get(), p.nome, p.caminho);
        } catch (...) {
            falha = std::current_exception();
        }
        p.pai.reset();
        travada.lock();
        contar(feita.esperou);
        p.feita = std::move(feita);
        p.falha = falha;
        p.pronto = true;
        ha_pronto_.notify_one();
    }
}

}  // namespace zumbrelo
