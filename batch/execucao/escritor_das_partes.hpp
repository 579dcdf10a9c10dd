#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

#include "compactacao_paralela.hpp"
#include "divisao_em_partes.hpp"
#include "sistema_arquivos.hpp"
#include "trava.hpp"

namespace zumbrelo {

// The one writer of a run's parts, from the first byte of each to its name: part after part it
// checks that the name may be replaced, creates the part aside, stores its files through the
// pipeline, concludes and flushes it, and puts it in place once that is allowed. It begins on a
// thread of its own while the walk goes on, with the parts whose files are all sure; what it
// writes then waits aside, complete, until the list is complete and every part's name is
// checked (completar()), so that what the run leaves and says is that of writing every part
// only then. Where the thread is refused, or none is to be had (no part may wait aside),
// esperar() writes every part on the caller's thread instead, by the same function.
//
// Parts waiting aside: at most `ao_lado_no_maximo` (what a run killed during the walk may leave
// behind, where no later run can list them to remove them: a drop box), and only one while a
// file stands under the name of the part before it: into a folder of an earlier run's parts,
// those are replaced one at a time, and several new parts aside beside them would need more
// room on the disk than that.
//
// Ending it before esperar() (the walk or a check failed) stops the writing at once: the part
// being stored is given up, those aside are removed, nothing is put in place.
//
// What a change must keep, each with the test that fails when it breaks
// (falhas_do_sistema_test.cpp unless said):
//   1. A part's name is checked before its first byte  poucas_partes_esperam_ao_lado… ("parte 3…")
//   2. At most `ao_lado_no_maximo` parts aside          poucas_partes_esperam_ao_lado… ("sem nada
//                                                       no destino"); pasta_compartilhada_test's
//                                                       execucao_morta_numa_caixa_de_entrada…
//   3. One aside beside an earlier run's part            poucas_partes_esperam_ao_lado… ("ao lado…")
//   4. Nothing in place before completar()              partes_gravadas_enquanto_a_caminhada_continua
//   5. The part being stored stops when the run fails   caminhada_que_falha_para_a_parte_que_se_grava
//   6. Whatever stops part n, parts 1 … n - 1 go in     falhas_de_partes_gravadas_ao_lado…,
//      place as if written after the walk               partes_gravadas_enquanto_a_caminhada_continua
//   7. A file's failure keeps its part, closed valid    leitura_que_falha_enquanto_a_caminhada_continua
class escritor_das_partes {
public:
    escritor_das_partes(compactacao_paralela& compactacao, const posse_destino& destino, sistema_arquivos& sistema,
                        divisao_em_partes divisao, std::size_t ao_lado_no_maximo);
    ~escritor_das_partes();
    escritor_das_partes(const escritor_das_partes&) = delete;
    escritor_das_partes& operator=(const escritor_das_partes&) = delete;

    // The files before `n` keep their places: the pipeline may read them, and the parts they
    // fill may be written aside.
    void liberar(std::uint64_t n);
    // The list is complete, with `quantidade` files (`espera_a_anterior` as in lote_partes), and
    // every part's name was checked: the parts may go in place.
    void completar(std::uint64_t quantidade, std::function<bool(std::uint64_t)> espera_a_anterior);
    // Once every part is in place and the folder synced, the files stored; throws what stopped
    // the writing: a file's failure after its part was put in place with the files before it,
    // or any other after its part was given up.
    [[nodiscard]] std::uint64_t esperar();

private:
    enum class vez { parar, ao_lado, no_lugar, acabou };
    [[nodiscard]] std::uint64_t escrever_todas();
    // What part `n` may do, once it may do anything, with `ao_lado` parts waiting aside.
    [[nodiscard]] vez esperar_pela_parte(std::uint64_t n, std::size_t ao_lado);
    // Waits for the list to be complete; false when the run is ended first.
    [[nodiscard]] bool esperar_pela_lista();
    void completar_a_compactacao();
    void na_thread();

    compactacao_paralela& compactacao_;
    const posse_destino& destino_;
    sistema_arquivos& sistema_;
    const divisao_em_partes divisao_;
    const std::size_t ao_lado_no_maximo_;

    mutex_anotado mutex_;
    std::condition_variable mudou_;
    bool completa_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    std::uint64_t quantidade_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;
    std::function<bool(std::uint64_t)> espera_a_anterior_ ZUMBRELO_GUARDADO_POR(mutex_);
    bool parar_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    // The thread's outcome, read once it is joined.
    std::uint64_t guardados_ = 0;
    std::exception_ptr falha_;
    std::thread thread_;
};

// How many parts may wait aside in this process: none where the address space is bounded
// (ulimit -v), as the thread and the parts held would take room from the buffers the workers
// were made for, and fewer where it may open few files, as each keeps its file open.
[[nodiscard]] std::size_t partes_ao_lado_no_maximo();

}  // namespace zumbrelo
