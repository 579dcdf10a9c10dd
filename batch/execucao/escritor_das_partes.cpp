#include "escritor_das_partes.hpp"

#include <algorithm>
#include <deque>
#include <system_error>
#include <utility>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "caminhos.hpp"
#include "erro_lote.hpp"
#include "escritor_zip.hpp"
#include "nomes_do_destino.hpp"

namespace zumbrelo {
namespace {

// Enough that the walk of many small parts never waits for the writer, few enough that what a
// killed run leaves where nobody can list it stays small (see bench/README.md).
constexpr std::size_t ao_lado_por_padrao = 4;

// A file's failure keeps the part with the files stored before it. When that part can't be put
// in place either, the box says both.
void fechar_apos_falha(escritor_zip& zip, const erro_arquivo& falha)
{
    try {
        zip.fechar();
    } catch (const std::exception& tambem) {
        throw erro_lote(std::string(falha.what()) + "\n" + tambem.what());
    }
}

}  // namespace

std::size_t partes_ao_lado_no_maximo()
{
#ifndef _WIN32
    rlimit espaco{};
    if (getrlimit(RLIMIT_AS, &espaco) == 0 && espaco.rlim_cur != RLIM_INFINITY) return 0;
    // The walk and the reading need descriptors of their own: one part aside for every 64.
    rlimit abertos{};
    if (getrlimit(RLIMIT_NOFILE, &abertos) == 0 && abertos.rlim_cur != RLIM_INFINITY)
        return std::min<std::size_t>(ao_lado_por_padrao, abertos.rlim_cur / 64);
#endif
    return ao_lado_por_padrao;
}

escritor_das_partes::escritor_das_partes(compactacao_paralela& compactacao, const posse_destino& destino,
                                         sistema_arquivos& sistema, divisao_em_partes divisao,
                                         std::size_t ao_lado_no_maximo)
    : compactacao_(compactacao), destino_(destino), sistema_(sistema), divisao_(divisao),
      ao_lado_no_maximo_(ao_lado_no_maximo)
{
    try {
        if (ao_lado_no_maximo_ > 0) thread_ = std::thread(&escritor_das_partes::na_thread, this);
    } catch (const std::system_error&) {
    }
}

escritor_das_partes::~escritor_das_partes()
{
    if (!thread_.joinable()) return;
    {
        const trava travada(mutex_);
        parar_ = true;
    }
    mudou_.notify_one();
    // The part being stored stops at the next piece it waits for.
    compactacao_.interromper();
    thread_.join();
}

void escritor_das_partes::liberar(std::uint64_t n)
{
    compactacao_.liberar(n);
    // Taken between the pipeline's change and the wake, so that the writer, which reads it
    // under this lock, can't miss it.
    { const trava travada(mutex_); }
    mudou_.notify_one();
}

void escritor_das_partes::completar(std::uint64_t quantidade, std::function<bool(std::uint64_t)> espera_a_anterior)
{
    {
        const trava travada(mutex_);
        completa_ = true;
        quantidade_ = quantidade;
        espera_a_anterior_ = std::move(espera_a_anterior);
    }
    mudou_.notify_one();
}

// The pipeline learns that the list is complete from the writer itself, once the parts aside
// are in place and the next part's file is made: every part's file stands before its first file
// past the sure ones is read, on one thread as on the other.
void escritor_das_partes::completar_a_compactacao()
{
    std::uint64_t quantidade = 0;
    std::function<bool(std::uint64_t)> espera_a_anterior;
    {
        const trava travada(mutex_);
        quantidade = quantidade_;
        espera_a_anterior = std::move(espera_a_anterior_);
    }
    compactacao_.completar(quantidade, std::move(espera_a_anterior));
}

std::uint64_t escritor_das_partes::esperar()
{
    if (!thread_.joinable()) return escrever_todas();
    thread_.join();
    if (falha_) std::rethrow_exception(falha_);
    return guardados_;
}

void escritor_das_partes::na_thread()
{
    try {
        guardados_ = escrever_todas();
    } catch (...) {
        falha_ = std::current_exception();
        // Nothing more is read for a run that can't end well.
        compactacao_.interromper();
    }
}

escritor_das_partes::vez escritor_das_partes::esperar_pela_parte(std::uint64_t n, std::size_t ao_lado)
{
    // Whatever waits aside, part n - 1 among them, is not in place yet: a file under that name
    // is an earlier run's.
    const bool cheio = ao_lado >= ao_lado_no_maximo_ ||
                       (ao_lado > 0 && sistema_.identidade_de_caminho(juntar_caminho(destino_.caminho(), nome_zip(n - 1))));
    trava travada(mutex_);
    for (;;) {
        if (parar_) return vez::parar;
        if (completa_) return n > divisao_.quantas(quantidade_) ? vez::acabou : vez::no_lugar;
        if (!cheio && compactacao_.certos() >= divisao_.fim(n)) return vez::ao_lado;
        travada.esperar(mudou_);
    }
}

bool escritor_das_partes::esperar_pela_lista()
{
    trava travada(mutex_);
    while (!parar_ && !completa_) travada.esperar(mudou_);
    return !parar_;
}

std::uint64_t escritor_das_partes::escrever_todas()
{
    // Concluded, in order, each waiting for its name.
    std::deque<escritor_zip> ao_lado;
    const auto por_no_lugar = [&](std::size_t quantas) {
        for (; quantas > 0; --quantas) {
            ao_lado.front().fechar();
            ao_lado.pop_front();
        }
    };
    bool compactacao_completa = false;
    const auto completar_se_e_a_hora = [&](vez agora) {
        if (agora == vez::ao_lado || compactacao_completa) return;
        completar_a_compactacao();
        compactacao_completa = true;
    };
    std::uint64_t guardados = 0;
    for (std::uint64_t n = 1;; ++n) {
        const vez agora = esperar_pela_parte(n, ao_lado.size());
        if (agora == vez::parar) return 0;
        if (agora != vez::ao_lado) por_no_lugar(ao_lado.size());
        if (agora == vez::acabou) {
            completar_se_e_a_hora(agora);
            // Only what is on the disk counts as done.
            destino_.sincronizar();
            return guardados;
        }
        // Whatever stops part n, the parts before it go in place as if written after the walk.
        const std::size_t antes = ao_lado.size();
        try {
            // Before its first byte: a part the run would have to throw away is never written.
            destino_.verificar_substituivel(nome_zip(n));
            escritor_zip& zip = ao_lado.emplace_back(destino_, nome_zip(n));
            completar_se_e_a_hora(agora);
            guardados += compactacao_.guardar_parte(zip);
            if (agora == vez::no_lugar)
                por_no_lugar(1);
            else
                zip.concluir();
        } catch (const erro_arquivo& falha) {
            if (!esperar_pela_lista()) return 0;
            por_no_lugar(antes);
            // Kept, closed valid, with the files stored before the one that failed.
            fechar_apos_falha(ao_lado.front(), falha);
            throw;
        } catch (...) {
            if (!esperar_pela_lista()) return 0;
            por_no_lugar(antes);
            throw;
        }
    }
}

}  // namespace zumbrelo
