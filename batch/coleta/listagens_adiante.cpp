#include "listagens_adiante.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zumbrelo {
namespace {

// Enough listings at once for a share's round trips or an SSD's queue, as for the reads.
constexpr std::size_t ajudantes_esperando = 16;
// From memory, a folder of a few hundred entries takes longer to list than to hand to a thread:
// where the folders listed so far hold that many on average, the next are listed ahead too.
constexpr std::uint64_t entradas_que_pagam = 256;

}  // namespace

listagens_adiante::~listagens_adiante()
{
    std::vector<std::thread> ajudantes;
    {
        const trava travada(mutex_);
        parar_ = true;
        ajudantes = std::move(ajudantes_);
    }
    ha_pedido_.notify_all();
    for (std::thread& t : ajudantes) t.join();
}

bool listagens_adiante::vale_a_pena()
{
    const trava travada(mutex_);
    return listagens_.espera() || (listadas_ > 0 && entradas_ >= entradas_que_pagam * listadas_);
}

bool listagens_adiante::pedir(std::size_t pasta, std::shared_ptr<const pasta_aberta> pai, std::string nome,
                              std::string caminho)
{
    {
        const trava travada(mutex_);
        if (pedidos_.size() >= ajudantes_no_maximo()) return false;
        pedidos_.push_back(std::make_unique<pedido>(pedido{pasta, std::move(pai), std::move(nome), std::move(caminho)}));
        ajudante_se_falta();
    }
    ha_pedido_.notify_one();
    return true;
}

void listagens_adiante::ajudante_se_falta()
{
    const auto por_comecar = std::count_if(pedidos_.begin(), pedidos_.end(),
                                           [](const auto& p) { return p->em == estado::pedido; });
    if (sem_mais_threads_ || ajudantes_.size() >= ajudantes_no_maximo() ||
        static_cast<std::size_t>(por_comecar) <= ociosos_)
        return;
    try {
        ajudantes_.emplace_back([this] { ajudar(); });
    } catch (const std::system_error&) {
        sem_mais_threads_ = true;
    }
}

// While listings wait for the device, enough of them at once; from memory, a folder's listing is
// work for a core, and more at once than the cores only hold more listings in memory.
std::size_t listagens_adiante::ajudantes_no_maximo() const
{
    return listagens_.espera() ? ajudantes_esperando : nucleos_;
}

listagens_adiante::pedido* listagens_adiante::primeiro_a_comecar()
{
    const auto achado =
        std::find_if(pedidos_.begin(), pedidos_.end(), [](const auto& p) { return p->em == estado::pedido; });
    return achado == pedidos_.end() ? nullptr : achado->get();
}

listagem listagens_adiante::tomar(std::size_t pasta, const pasta_aberta* pai, std::string_view nome,
                                  const std::string& caminho)
{
    trava travada(mutex_);
    const auto achado =
        std::find_if(pedidos_.begin(), pedidos_.end(), [&](const auto& p) { return p->pasta == pasta; });
    if (achado != pedidos_.end()) {
        // One not begun the walk lists itself rather than wait for a thread to.
        std::unique_ptr<pedido> p = std::move(*achado);
        pedidos_.erase(achado);
        if (p->em != estado::pedido) {
            while (p->em != estado::pronto) travada.esperar(ha_pronto_);
            if (p->falha) std::rethrow_exception(p->falha);
            return std::move(p->feita);
        }
    }
    travada.unlock();
    listagem feita = sistema_.listar_pasta(pai, nome, caminho);
    travada.lock();
    contar(feita);
    return feita;
}

void listagens_adiante::contar(const listagem& feita)
{
    listagens_.contar(1, feita.esperou ? 1 : 0);
    ++listadas_;
    entradas_ += feita.entradas.size();
}

void listagens_adiante::ajudar()
{
    trava travada(mutex_);
    for (;;) {
        pedido* p = primeiro_a_comecar();
        if (parar_) return;
        if (!p) {
            ++ociosos_;
            travada.esperar(ha_pedido_);
            --ociosos_;
            continue;
        }
        p->em = estado::comecado;
        travada.unlock();
        listagem feita;
        std::exception_ptr falha;
        try {
            feita = sistema_.listar_pasta(p->pai.get(), p->nome, p->caminho);
        } catch (...) {
            falha = std::current_exception();
        }
        p->pai.reset();
        travada.lock();
        contar(feita);
        p->feita = std::move(feita);
        p->falha = falha;
        p->em = estado::pronto;
        ha_pronto_.notify_one();
    }
}

}  // namespace zumbrelo
