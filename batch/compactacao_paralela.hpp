#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compressor_deflate.hpp"
#include "escritor_zip.hpp"
#include "leitor_blocos.hpp"
#include "reserva_blocos.hpp"

namespace zumbrelo {

// One file of a batch: where it is and the name of its entry.
struct arquivo_lote {
    std::string caminho;
    std::string nome;
};

// All the cores, or one where the system can't tell.
[[nodiscard]] unsigned trabalhadores_padrao();

// Stores a batch of files into an archive with its Deflate work spread over worker threads,
// while the calling thread writes. The archive's bytes are those of storing the files one by
// one: each file is read in order, in blocks (see compressor_deflate), by whichever worker is
// free to read; every block is compressed by some worker; the caller writes the blocks
// strictly in list order.
//
// Compressed or read data waiting for its turn is held to `orcamento` bytes, whatever the
// files' sizes; the next block the caller needs is always read, so a full budget never stalls
// the batch.
class compactacao_paralela {
public:
    static constexpr std::size_t orcamento_padrao = 32 << 20;

    explicit compactacao_paralela(unsigned trabalhadores, std::size_t orcamento = orcamento_padrao);
    ~compactacao_paralela();
    compactacao_paralela(const compactacao_paralela&) = delete;
    compactacao_paralela& operator=(const compactacao_paralela&) = delete;

    // Stores the files arquivo(0) … arquivo(quantidade - 1) into `zip`, in that order, and
    // returns how many were stored (the file that the archive replaces, met among them, is
    // skipped). On the first failure in list order, throws it: the archive then holds exactly
    // the files before that one, and no thread touches the batch any more. Nothing is read
    // before the call or after it returns.
    std::uint64_t guardar(escritor_zip& zip, std::uint64_t quantidade,
                          const std::function<arquivo_lote(std::uint64_t)>& arquivo);

private:
    // One block on its way to the archive.
    struct parte {
        std::optional<descricao_entrada> entrada;  // on a file's first block
        bloco_lido bloco;            // its input, given back once compressed
        buffer_bloco comprimido;     // its Deflate data
        std::uint32_t crc = 0;       // of the input
        std::uint64_t original = 0;  // the input's size
    };

    // What a worker takes at once: consecutive blocks in list order, then possibly the failure
    // that stopped the reading or the end of the batch. Small files travel many to an item, so
    // that the threads meet once for many files rather than once for each; a large file's
    // blocks go one to an item, so that they spread over the workers.
    struct item {
        std::vector<parte> partes;
        std::exception_ptr falha;
        bool fim_do_lote = false;
        bool pronto = false;     // may be written
        std::size_t custo = 0;   // the memory it holds, counted against the budget
    };

    // What the reading worker works through; touched only by whoever holds `lendo_`, or by
    // the caller while no worker does.
    struct leitura {
        const std::function<arquivo_lote(std::uint64_t)>* arquivo = nullptr;
        std::uint64_t quantidade = 0;
        std::uint64_t proximo = 0;  // the next file to open
        const arquivo_substituido* substituido = nullptr;  // by the archive being written
        std::optional<leitor_blocos> atual{};  // the file being read
        std::optional<descricao_entrada> entrada{};  // the current file's, until its first block goes
    };

    void trabalhar();
    void parar_trabalhadores();
    std::unique_ptr<item> ler_item();
    void comprimir(item& t, std::optional<compressor_deflate>& compressor);
    static std::size_t custo_de(const item& t);
    bool pode_ler() const;
    void avisar_se_na_frente(const item& t);
    void encerrar_lote();

    const unsigned numero_trabalhadores_;
    const std::size_t orcamento_;
    reserva_blocos reserva_;
    leitura leitura_;

    std::mutex mutex_;
    std::condition_variable ha_trabalho_;  // for the workers
    std::condition_variable ha_progresso_; // for the caller
    std::deque<std::unique_ptr<item>> fila_;  // read and not yet written, in list order
    std::deque<item*> a_comprimir_;           // those of fila_ no worker has taken yet
    std::size_t em_uso_ = 0;                  // the budget taken by fila_
    unsigned comprimindo_ = 0;
    bool lendo_ = false;  // a worker is reading; one at a time, which keeps fila_ in list order
    bool lote_aberto_ = false;
    bool leitura_terminada_ = false;
    bool parar_ = false;

    std::vector<std::thread> trabalhadores_;
};

}  // namespace zumbrelo
