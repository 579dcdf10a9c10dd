#include "execucao_lote.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "arquivos_a_guardar.hpp"
#include "caminhos.hpp"
#include "coleta.hpp"
#include "compactacao_paralela.hpp"
#include "divisao_em_partes.hpp"
#include "erro_lote.hpp"
#include "escritor_das_partes.hpp"
#include "memoria_do_processo.hpp"
#include "nomes_do_destino.hpp"
#include "numero_limite.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"

namespace zumbrelo {
namespace {

// What a box after a run adds when folders were left out: how many, the first five with the
// system's reason, and "…" for the rest.
std::string aviso_pastas_nao_lidas(const std::vector<pasta_nao_lida>& nao_lidas)
{
    constexpr std::size_t mostradas = 5;
    if (nao_lidas.empty()) return "";
    std::string texto = "\n\nPastas que não puderam ser lidas: " + std::to_string(nao_lidas.size());
    for (std::size_t i = 0; i < std::min(mostradas, nao_lidas.size()); ++i)
        texto += "\n" + nao_lidas[i].caminho + ": " + nao_lidas[i].motivo;
    if (nao_lidas.size() > mostradas) texto += "\n…";
    return texto;
}

// Lets the run read and write the gathered files while the walk goes on, as far as their places
// are sure: leaving an earlier run's part out of the list moves only the files after it, and
// only a file named as a part can be one (see partes_na_lista).
class leitura_durante_a_coleta {
public:
    leitura_durante_a_coleta(partes_na_lista& partes, escritor_das_partes* escritor) : partes_(&partes), escritor_(escritor)
    {
    }

    void operator()(const coletados& coleta)
    {
        partes_->ver(coleta.arquivos);
        if (escritor_ == nullptr) return;
        const std::uint64_t certos = partes_->lugares_certos();
        // A few hundred at a time: the run takes its lock for it.
        if (certos >= liberados_ + 256 || (certos > liberados_ && !partes_->achadas().empty())) {
            escritor_->liberar(certos);
            liberados_ = certos;
        }
    }

private:
    partes_na_lista* partes_;
    escritor_das_partes* escritor_;
    std::uint64_t liberados_ = 0;  // the files before this one the run was told of
};

caixa_mensagem caixa_sucesso(std::uint64_t arquivos_compactados, std::uint64_t zips_criados,
                             const std::vector<pasta_nao_lida>& nao_lidas)
{
    return {nao_lidas.empty() ? desfecho::sucesso : desfecho::sucesso_com_pastas_de_fora,
            "Compactação concluída!\nTotal de arquivos compactados: " + std::to_string(arquivos_compactados) +
                "\nTotal de arquivos ZIP criados: " + std::to_string(zips_criados) + aviso_pastas_nao_lidas(nao_lidas)};
}

}  // namespace

namespace {

caixa_mensagem executar(sistema_arquivos& sistema, const std::string& origem, const std::string& destino,
                        const std::string& texto_limite, unsigned trabalhadores)
{
    if (origem.empty() || destino.empty())
        return {desfecho::pastas_nao_escolhidas, "Selecione as pastas de origem e destino primeiro."};

    const std::optional<std::uint64_t> limite_por_zip = interpretar_limite(texto_limite);
    if (!limite_por_zip)
        return {desfecho::numero_invalido, "Informe um número válido maior que zero para o limite por ZIP."};

    // Kept for the failure box too, which also names the folders left out.
    std::optional<coletados> coleta;
    const auto falha = [&](std::string descricao) {
        return caixa_mensagem{desfecho::falhou, "Ocorreu um erro durante a compactação:\n" + std::move(descricao) +
                                                    (coleta ? aviso_pastas_nao_lidas(coleta->nao_lidas) : "")};
    };
    try {
        uma_arena_sob_espaco_limitado();
        // Taken before anything is touched; where it can't be had for want of a folder to write
        // in, an origin with nothing to store still says so.
        std::unique_ptr<posse_destino> posse;
        std::exception_ptr sem_posse;
        try {
            posse = sistema.tomar_destino(destino);
        } catch (const erro_destino_ocupado&) {
            throw;
        } catch (const erro_lote&) {
            sem_posse = std::current_exception();
        }
        filtro_arquivos deixar_de_fora;
        if (posse) {
            posse->remover_partes_abandonadas();
            deixar_de_fora = [&](const std::string& pasta, std::string_view nome) { return posse->eh_do_destino(pasta, nome); };
        }
        // The files are read, compressed and written aside while the walk goes on, as far as
        // their places are sure (see leitura_durante_a_coleta); nothing is put in place before
        // the list is complete and the parts' names are checked.
        coleta.emplace();
        std::optional<arquivos_a_guardar> a_guardar;
        // Set once the list is complete; until then only files that keep their places are read,
        // whose places in the run are those in the gathered list.
        std::atomic<const arquivos_a_guardar*> ordem{nullptr};
        const auto arquivo = [&](std::uint64_t i) {
            const arquivos_a_guardar* completa = ordem.load(std::memory_order_acquire);
            const std::uint64_t posicao = completa ? completa->original(i) : i;
            std::string caminho_relativo = coleta->arquivos[posicao].juntado();
            std::string caminho = juntar_caminho(origem, caminho_relativo);
            return arquivo_lote{std::move(caminho), nome_entrada_zip(std::move(caminho_relativo)),
                                coleta->arquivos.pasta_listada(posicao)};
        };
        const divisao_em_partes divisao(*limite_por_zip);
        // Its threads read the list, the order and the file function above: declared after them,
        // it is destroyed first, its threads joined before any of those goes.
        std::optional<compactacao_paralela> compactacao;
        // Said after the walk and the parts' checks, so that an origin with nothing to store, or
        // a part that can't be replaced, still says so.
        std::exception_ptr sem_threads;
        if (posse) {
            try {
                compactacao.emplace(sistema, trabalhadores > 0 ? trabalhadores : nucleos_do_processo());
                compactacao->comecar_sem_fim(divisao, arquivo);
            } catch (const erro_lote&) {
                compactacao.reset();
                sem_threads = std::current_exception();
            }
        }
        // Declared after the hold and the pipeline it writes through, so that it goes first: a
        // failure from here to esperar() stops it at once, and nothing it wrote stays.
        std::optional<escritor_das_partes> escritor;
        if (compactacao) escritor.emplace(*compactacao, *posse, sistema, divisao, partes_ao_lado_no_maximo());
        partes_na_lista partes;
        coletar_arquivos(sistema, origem, *coleta, deixar_de_fora,
                         leitura_durante_a_coleta(partes, escritor ? &*escritor : nullptr));
        ordem.store(&a_guardar.emplace(sistema, coleta->arquivos, partes, divisao, origem, destino),
                    std::memory_order_release);
        if (a_guardar->tamanho() == 0)
            return {desfecho::nada_a_guardar,
                    "Nenhum arquivo encontrado na pasta de origem." + aviso_pastas_nao_lidas(coleta->nao_lidas)};
        if (sem_posse) std::rethrow_exception(sem_posse);
        const std::uint64_t numero_partes = divisao.quantas(a_guardar->tamanho());
        for (std::uint64_t n = 1; n <= numero_partes; ++n) posse->verificar_substituivel(nome_zip(n));
        if (sem_threads) std::rethrow_exception(sem_threads);

        escritor->completar(a_guardar->tamanho(), [&](std::uint64_t n) { return a_guardar->espera_a_anterior(n); });
        return caixa_sucesso(escritor->esperar(), numero_partes, coleta->nao_lidas);
    } catch (const std::bad_alloc&) {
        return falha("Não há memória suficiente para continuar a compactação.");
    } catch (const std::exception& erro) {
        return falha(erro.what());
    }
}

}  // namespace

caixa_mensagem executar_lote(sistema_arquivos& sistema, const std::string& origem, const std::string& destino,
                             const std::string& texto_limite, unsigned trabalhadores)
{
    // Paths in the text may hold names that are no UTF-8.
    caixa_mensagem caixa = executar(sistema, origem, destino, texto_limite, trabalhadores);
    caixa.texto = texto_exibivel(caixa.texto);
    return caixa;
}

caixa_mensagem executar_lote(const std::string& origem, const std::string& destino, const std::string& texto_limite,
                             unsigned trabalhadores)
{
    return executar_lote(sistema_nativo(), origem, destino, texto_limite, trabalhadores);
}

}  // namespace zumbrelo
