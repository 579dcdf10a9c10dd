#include "coleta.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "caminhos.hpp"
#include "espera_com_prazo.hpp"
#include "listagens_adiante.hpp"

namespace zumbrelo {
namespace {

constexpr std::size_t sem_pai = static_cast<std::size_t>(-1);
// How many parents the folders waiting their turn hold open at most, whatever the depth: the
// open-file limit is often 1,024.
constexpr std::size_t pais_abertos_no_maximo = 64;

// A folder met by the walk. Folders are kept until the end, so that a junction can be
// compared with the folders above it; their identity is the one their listing found (taken by
// path, when a junction asks, for one that had none).
struct pasta {
    std::string relativo;  // "" is the origin itself
    std::size_t pai;
    std::shared_ptr<const pasta_aberta> pai_aberto = nullptr;  // until this folder is listed through it
    std::optional<identidade_arquivo> identidade = std::nullopt;
    bool identificada = false;
    bool pedida = false;     // to be listed ahead
    bool pai_solto = false;  // its parent, let go, is to be opened again
};

class caminhada {
public:
    caminhada(sistema_arquivos& sistema, const std::string& origem, coletados& resultado,
              const filtro_arquivos& deixar_de_fora, const aviso_de_pasta& a_cada_pasta)
        : origem_(origem), sistema_(sistema), deixar_de_fora_(deixar_de_fora), a_cada_pasta_(a_cada_pasta),
          resultado_(resultado), adiante_(sistema)
    {
    }

    void percorrer()
    {
        pastas_.push_back({"", sem_pai});
        // Folders still to visit, reversed so that the back is the next one depth first.
        std::vector<std::size_t> pendentes{0};
        std::vector<std::size_t> subpastas;
        while (!pendentes.empty()) {
            const std::size_t atual = pendentes.back();
            pendentes.pop_back();
            while (!com_pai_aberto_.empty() && com_pai_aberto_.back() >= pendentes.size()) com_pai_aberto_.pop_back();
            std::string caminho = completo(pastas_[atual].relativo);
            std::shared_ptr<const pasta_aberta> pai = std::move(pastas_[atual].pai_aberto);
            if (pastas_[atual].pai_solto) {
                const pasta& de_cima = pastas_[pastas_[atual].pai];
                const auto reabrir = [&] { return sistema_.reabrir_pasta(completo(de_cima.relativo), *de_cima.identidade); };
                pasta_reaberta reaberta = com_descritores(reabrir(), pendentes, caminho, reabrir);
                if (reaberta.falha) {
                    resultado_.nao_lidas.push_back({std::move(caminho), std::move(*reaberta.falha)});
                    continue;
                }
                pai = std::move(reaberta.pasta);
            }
            const std::string_view nome = ultimo_nome(pastas_[atual].relativo);
            listagem lista = com_descritores(adiante_.tomar(atual, pai.get(), nome, caminho), pendentes, caminho,
                                             [&] { return sistema_.listar_pasta(pai.get(), nome, caminho); });
            pai.reset();
            if (lista.falha) {
                resultado_.nao_lidas.push_back({std::move(caminho), std::move(*lista.falha)});
                continue;
            }
            pastas_[atual].identidade = lista.identidade;
            pastas_[atual].identificada = lista.identidade.has_value();

            subpastas.clear();
            bool com_arquivos = false;
            for (const entrada_pasta entrada : lista.entradas) {
                if (entrada.tipo == tipo_entrada::arquivo) {
                    if (deixar_de_fora_ && deixar_de_fora_(caminho, entrada.nome)) continue;
                    if (!com_arquivos) resultado_.arquivos.nova_pasta(pastas_[atual].relativo, lista.identidade);
                    com_arquivos = true;
                    resultado_.arquivos.adicionar(entrada.nome);
                } else if (entrada.tipo != tipo_entrada::link_para_pasta) {
                    std::string relativo = juntar_caminho(pastas_[atual].relativo, entrada.nome);
                    if (entrada.tipo == tipo_entrada::juncao && volta_para_cima(relativo, atual)) continue;
                    subpastas.push_back(pastas_.size());
                    pastas_.push_back({std::move(relativo), atual, lista.pasta});
                }
            }
            if (com_arquivos && a_cada_pasta_) a_cada_pasta_(resultado_);
            if (lista.pasta && !subpastas.empty()) com_pai_aberto_.push_back(pendentes.size());
            pendentes.insert(pendentes.end(), subpastas.rbegin(), subpastas.rend());
            soltar_os_pais_mais_antigos(pendentes);
            pedir_as_proximas(pendentes);
        }
    }

private:
    // Past pais_abertos_no_maximo open parents, the folders that wait longest (the bottom of
    // the stack, the shallowest) let theirs go, where the parent's identity can check it when
    // it is opened again.
    void soltar_os_pais_mais_antigos(const std::vector<std::size_t>& pendentes)
    {
        while (com_pai_aberto_.size() > pais_abertos_no_maximo) {
            const std::size_t fim = com_pai_aberto_.size() > 1 ? com_pai_aberto_[1] : pendentes.size();
            for (std::size_t i = com_pai_aberto_.front(); i < fim; ++i) {
                pasta& p = pastas_[pendentes[i]];
                if (p.pedida || !pastas_[p.pai].identidade) continue;  // one asked for ahead keeps it
                p.pai_aberto.reset();
                p.pai_solto = true;
            }
            com_pai_aberto_.pop_front();
        }
    }

    // `feito`, a listing or a reopening of the folder at `caminho`, unless it failed for want of
    // descriptors: the run's own limit, no fault of the folder's. The walk then lets go of the
    // folders it holds open for those waiting their turn and tries again (`de_novo`), for a few
    // seconds while the readers, which share the limit, give theirs back; only if it still
    // fails does the run stop, naming the cause. Never a folder left out for it.
    template <typename Feito, typename Tentativa>
    Feito com_descritores(Feito feito, const std::vector<std::size_t>& pendentes, const std::string& caminho,
                          const Tentativa& de_novo)
    {
        if (!feito.sem_descritores) return feito;
        soltar_todos_os_pais(pendentes);
        espera_com_prazo espera(espera_por_descritores);
        for (feito = de_novo(); feito.sem_descritores; feito = de_novo()) {
            if (espera.vencida()) throw erro_listagem(caminho, *feito.falha);
            espera.pausar();
        }
        return feito;
    }

    // Every folder waiting its turn lets its parent go, where the parent's identity can check it
    // when it is opened again; those asked for ahead keep theirs.
    void soltar_todos_os_pais(const std::vector<std::size_t>& pendentes)
    {
        for (const std::size_t i : pendentes) {
            pasta& p = pastas_[i];
            if (p.pedida || !p.pai_aberto || !pastas_[p.pai].identidade) continue;
            p.pai_aberto.reset();
            p.pai_solto = true;
        }
        com_pai_aberto_.clear();
    }

    // While listings wait for the device, the folders the walk comes to next (the top of the
    // stack) are asked for ahead.
    void pedir_as_proximas(const std::vector<std::size_t>& pendentes)
    {
        if (!adiante_.vale_a_pena()) return;
        for (auto i = pendentes.rbegin(); i != pendentes.rend(); ++i) {
            pasta& p = pastas_[*i];
            if (p.pedida || p.pai_solto) continue;
            if (!adiante_.pedir(*i, p.pai_aberto, std::string(ultimo_nome(p.relativo)), completo(p.relativo))) return;
            p.pedida = true;
        }
    }

    std::string completo(const std::string& relativo) const
    {
        return relativo.empty() ? origem_ : juntar_caminho(origem_, relativo);
    }

    const std::optional<identidade_arquivo>& identidade(std::size_t i)
    {
        if (!pastas_[i].identificada) {
            pastas_[i].identidade = sistema_.identidade_de_caminho(completo(pastas_[i].relativo));
            pastas_[i].identificada = true;
        }
        return pastas_[i].identidade;
    }

    // Whether the junction leads to the folder holding it or to one of the folders above,
    // up to the origin and past it to the root.
    bool volta_para_cima(const std::string& relativo, std::size_t pai)
    {
        const std::optional<identidade_arquivo> destino = sistema_.identidade_de_caminho(completo(relativo));
        if (!destino) return false;
        for (std::size_t i = pai; i != sem_pai; i = pastas_[i].pai)
            if (identidade(i) == destino) return true;
        const std::vector<identidade_arquivo>& acima = acima_da_origem();
        return std::find(acima.begin(), acima.end(), *destino) != acima.end();
    }

    // The folders above the origin, as "..", "../..", … name them, up to the root, which is its
    // own parent. Taken once, when the first junction asks.
    const std::vector<identidade_arquivo>& acima_da_origem()
    {
        if (acima_identificadas_) return acima_;
        acima_identificadas_ = true;
        std::optional<identidade_arquivo> anterior = identidade(0);
        for (std::string caminho = juntar_caminho(origem_, "..");; caminho = juntar_caminho(caminho, "..")) {
            const std::optional<identidade_arquivo> pasta = sistema_.identidade_de_caminho(caminho);
            if (!pasta || pasta == anterior || std::find(acima_.begin(), acima_.end(), *pasta) != acima_.end())
                break;
            acima_.push_back(*pasta);
            anterior = pasta;
        }
        return acima_;
    }

    const std::string& origem_;
    sistema_arquivos& sistema_;
    const filtro_arquivos& deixar_de_fora_;
    const aviso_de_pasta& a_cada_pasta_;
    std::vector<pasta> pastas_;
    std::vector<identidade_arquivo> acima_;
    bool acima_identificadas_ = false;
    coletados& resultado_;
    listagens_adiante adiante_;
    // Where in the stack each run of waiting siblings that holds its parent open begins, bottom
    // first.
    std::deque<std::size_t> com_pai_aberto_;
};

}  // namespace

void coletar_arquivos(sistema_arquivos& sistema, const std::string& origem, coletados& coleta,
                      const filtro_arquivos& deixar_de_fora, const aviso_de_pasta& a_cada_pasta)
{
    caminhada(sistema, origem, coleta, deixar_de_fora, a_cada_pasta).percorrer();
}

coletados coletar_arquivos(sistema_arquivos& sistema, const std::string& origem, const filtro_arquivos& deixar_de_fora)
{
    coletados coleta;
    coletar_arquivos(sistema, origem, coleta, deixar_de_fora, nullptr);
    return coleta;
}

}  // namespace zumbrelo
