/*
 * Writes parts on a second thread while the caller is still gathering files. The caller raises the
 * count of sure files with liberar, which wakes the thread; escrever then takes the parts in
 * order, each once esperar_pela_parte allows it. The mutex covers only that count and the end
 * flag, so what was written may be read only after acabar has joined the thread.
 */
#include "escrita_durante_a_coleta.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "caminhos.hpp"
#include "erro_lote.hpp"

namespace zumbrelo {
namespace {

// None where the address space is bounded (ulimit -v): the thread and the parts held would take
// room from the buffers the workers were made for.
std::size_t partes_ao_lado_no_maximo()
{
    constexpr std::size_t no_maximo = 64;
#ifndef _WIN32
    rlimit espaco{};
    if (getrlimit(RLIMIT_AS, &espaco) == 0 && espaco.rlim_cur != RLIM_INFINITY) return 0;
    rlimit abertos{};
    // A limit of 1,024 gives 16 parts, one of 4,096 or more gives 64, and one below 64 gives 0, so
    // no thread is started.
    if (getrlimit(RLIMIT_NOFILE, &abertos) == 0 && abertos.rlim_cur != RLIM_INFINITY)
        return std::min<std::size_t>(no_maximo, abertos.rlim_cur / 64);
#endif
    return no_maximo;
}

}  // namespace

escrita_durante_a_coleta::escrita_durante_a_coleta(compactacao_paralela& compactacao, const posse_destino& destino,
                                                   sistema_arquivos& sistema, std::uint64_t por_parte)
    : compactacao_(compactacao), destino_(destino), sistema_(sistema), por_parte_(por_parte),
      no_maximo_(partes_ao_lado_no_maximo())
{
    try {
        if (no_maximo_ > 0) thread_ = std::thread(&escrita_durante_a_coleta::escrever, this);
    } catch (const std::system_error&) {
    }
}

escrita_durante_a_coleta::~escrita_durante_a_coleta()
{
    // Destroying a std::thread that is still joinable would end the process.
    if (thread_.joinable()) (void)acabar();
}

void escrita_durante_a_coleta::liberar(std::uint64_t n)
{
    // The pipeline comes first: once the thread sees the new count it may ask for those files at
    // once.
    compactacao_.liberar(n);
    {
        const trava travada(mutex_);
        certos_ = n;
    }
    mudou_.notify_one();
}

escrita_durante_a_coleta::escritas escrita_durante_a_coleta::acabar()
{
    {
        const trava travada(mutex_);
        acabou_ = true;
    }
    mudou_.notify_one();
    if (thread_.joinable()) thread_.join();
    return std::move(feitas_);
}

bool escrita_durante_a_coleta::esperar_pela_parte(std::uint64_t numero)
{
    if (feitas_.partes.size() >= no_maximo_) return false;
    {
        // With 100 files a part and 250 sure, 250 / 100 = 2: part 2 may begin, while part 3 waits
        // and is refused once the walk has ended.
        trava travada(mutex_);
        while (certos_ / por_parte_ < numero && !acabou_) travada.esperar(mudou_);
        if (certos_ / por_parte_ < numero) return false;
    }
    // A file found here ends the loop in escrever for good; it is not waited out.
    return numero == 1 || !sistema_.identidade_de_caminho(juntar_caminho(destino_.caminho(), nome_zip(numero - 1)));
}

void escrita_durante_a_coleta::escrever()
{
    for (std::uint64_t numero = 1; esperar_pela_parte(numero); ++numero) {
        bool comecada = false;
        try {
            parte_escrita& parte = feitas_.partes.emplace_back(destino_, numero);
            comecada = true;
            parte.guardados = compactacao_.guardar_parte(parte.zip);
            parte.zip.concluir();
        } catch (const erro_arquivo&) {
            // Kept for the caller, as an exception leaving the thread's function would call
            // std::terminate.
            feitas_.falha = std::current_exception();
            feitas_.falha_de_arquivo = true;
            return;
        } catch (...) {
            // When emplace_back itself threw, the last element is the previous part, already
            // concluded, and must stay.
            if (comecada) feitas_.partes.pop_back();
            feitas_.falha = std::current_exception();
            return;
        }
    }
}

}  // namespace zumbrelo
