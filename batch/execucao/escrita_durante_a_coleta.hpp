#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <thread>

#include "compactacao_paralela.hpp"
#include "escritor_zip.hpp"
#include "execucao_lote.hpp"
#include "sistema_arquivos.hpp"
#include "trava.hpp"

namespace zumbrelo {

// Writes the parts whose files the walk has gathered, all of them in places that are sure,
// while it goes on: each part into its file aside, complete but not under its name. The run puts
// them there once the walk and the parts' checks are done, so that what it leaves and what it
// says are those of writing every part only then.
//
// A part is begun only while no file stands under the name of the part before it: into a
// folder holding an earlier run's parts, those are replaced one at a time, and several new
// parts held aside beside them would need more room on the disk than that. Each part held
// aside keeps its file open, so they are at most 64, and fewer where the process may open few
// files (one for every 64 it may open): the walk and the reading need theirs. Where the address
// space is bounded, none is.
class escrita_durante_a_coleta {
public:
    struct parte_escrita {
        parte_escrita(const posse_destino& destino, std::uint64_t numero) : zip(destino, nome_zip(numero)) {}
        escritor_zip zip;
        std::uint64_t guardados = 0;
    };
    // What was written when the walk ended: parts 1, 2, … concluded, but for the last when
    // `falha_de_arquivo`: then it holds, open, the files before the one that failed. `falha`, what
    // stopped the writing, when something did; a part whose own file failed is gone.
    struct escritas {
        std::deque<parte_escrita> partes;
        std::exception_ptr falha;
        bool falha_de_arquivo = false;
    };

    // Writes through `compactacao`, whose run is begun with parts of `por_parte` files. Where the
    // system refuses the thread, nothing is written ahead.
    escrita_durante_a_coleta(compactacao_paralela& compactacao, const posse_destino& destino, sistema_arquivos& sistema,
                             std::uint64_t por_parte);
    ~escrita_durante_a_coleta();
    escrita_durante_a_coleta(const escrita_durante_a_coleta&) = delete;
    escrita_durante_a_coleta& operator=(const escrita_durante_a_coleta&) = delete;

    // The files before `n` keep their places: `compactacao` may read them, and the parts they
    // fill may be written.
    void liberar(std::uint64_t n);
    // The walk ended: once the part being written is, what was written.
    [[nodiscard]] escritas acabar();

private:
    void escrever();
    // Waits until part `numero` may be begun: room for one more part aside, all its files sure,
    // and no file under the name of the one before it; false when it never will be.
    [[nodiscard]] bool esperar_pela_parte(std::uint64_t numero);

    compactacao_paralela& compactacao_;
    const posse_destino& destino_;
    sistema_arquivos& sistema_;
    const std::uint64_t por_parte_;
    const std::size_t no_maximo_;  // parts held aside

    mutex_anotado mutex_;
    std::condition_variable mudou_;
    std::uint64_t certos_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;
    bool acabou_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    escritas feitas_;  // the thread's until it is joined
    std::thread thread_;
};

}  // namespace zumbrelo
