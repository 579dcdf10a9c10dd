// How a batch is stored on every core.
//
// Roles. Worker threads and the caller's thread. Each worker in turn takes the lowest piece
// of the batch that nobody has taken (a `trecho`: a run of files not yet opened, or the rest of
// a file begun), reads it outside the lock, gives back at once what it did not reach, compresses
// what it read and hands the item to the writer: so several workers read and compress at the
// same time. The caller, in guardar(), is the one writer.
//
// Reading and Deflate. N workers compress, one per core (fewer where the system refuses a
// thread), each with a compressor of its own. When the data is in memory those N are all the
// workers there are, and each reads what it compresses. When reads wait for the device (a share,
// a cloud disk, a cold SSD: a quarter of a window of files read waited, which a first read that
// declines to wait tells), workers that only read are made, the first time, up to
// leitores_minimos workers in all; they read while what waits holds less than half the budget,
// so that that many reads are outstanding, and leave what they read in `lidos_`, which the N
// take first in the archive first and, meanwhile, are all they do. So Deflate never shares the
// cores with threads the device wakes. When reads stop waiting, or half the budget is taken,
// the workers past the N sleep (`ha_espera_`) and the N read again.
//
// Order. Every piece carries the `posicao` where it begins (a file, and a block of it), and an
// item says where the next one begins (`seguinte`). The writer waits for the item beginning at
// `a_escrever_` and then moves on to its `seguinte`, so it writes strictly in list order however
// the workers finish. The keys of `a_ler_`, of the items in hand and of `prontos_` always cut
// the rest of the batch into consecutive pieces: taking a run of new files leaves its tail in
// `a_ler_`; a worker stopping early gives back the files after, and the rest of a large file
// whose block it read (one block an item, so a large file's blocks spread over the workers).
//
// Memory. What was read and is not written yet is counted in `em_uso_` from the moment it is
// read (each item's buffers, paths and names, the block read ahead by a file left open, a fixed
// charge per item and per block): while it is at the budget, no worker takes anything but the
// piece the writer waits for, which is never held back, so a full budget never stalls. Left
// uncounted: the piece each worker is reading (at most arquivos_por_item files up to about
// bytes_por_item, or one block), the block pool (reserva_blocos, at most 2 × workers + 4 spare
// buffers), the compressors' zlib states and the archive's own buffers.
//
// How a batch ends. The writer returns when `a_escrever_` reaches the end of the list, or
// rethrows an item's `falha` when it reaches that item, after writing everything before it; a
// failing item also sets `falha_`, and nothing after it is taken or given back any more. Either
// way encerrar_lote() clears `lote_aberto_`, drops what no worker holds and waits until
// `ocupados_` is 0; a worker finding `lote_aberto_` cleared drops what it holds. A failure of
// the bookkeeping itself (no memory for it) is no file's: it is kept in `falha_geral_` and the
// writer rethrows it at once. `parar_` ends the workers themselves, when the object goes.
//
// Who touches what. `mutex_` guards every member that changes while workers run; the three
// condition variables wait on it. The members it guards are marked so in the header, and a
// clang build checks every access (-Wthread-safety).
//   member         written by                        read by
//   a_ler_         workers (take, give back),         workers
//                  writer (opens, clears the batch)
//   lidos_         workers (only read: leave;         workers that compress; writer (clears)
//                  compress: take)
//   prontos_       workers (hand over)                writer (takes, clears)
//   a_escrever_    writer                             workers (pode_tomar); the writer alone
//                                                     also reads it without the lock
//   falha_,        workers                            workers, writer
//   falha_geral_
//   em_uso_        workers and writer (contar)        workers (pode_tomar)
//   ocupados_      workers                            writer (encerrar_lote)
//   lote_aberto_,  writer, destructor                 workers
//   parar_
//   numero_trabalhadores_  constructor, before any      workers
//                  worker looks
//   so_leem_,      a worker (contar_leitura), once    workers
//   so_leem_feitos_
//   trabalhadores_ constructor, a worker (once), until destructor, after parar_
//                  parar_
//   leituras_      workers (contar_leitura)           workers
//   esperam_ and its window
//   arquivo_       writer, with lote_aberto_, before  workers, while the batch is open
//                  any worker can see the batch
// Not under `mutex_`: the constants, `reserva_` (its own lock), each worker's `pasta_recente`
// and compressor, and the trecho or item a worker holds, which is its own until it gives it back
// under the lock.

#include "compactacao_paralela.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "erro_lote.hpp"
#include <utility>

namespace zumbrelo {
namespace {

// The bookkeeping of an item and of each of its blocks, so that empty files are bounded too
// (their paths and names are counted as they are).
constexpr std::size_t custo_fixo_item = 256;
constexpr std::size_t custo_fixo_parte = 1024;

// How many small files a worker takes at once: enough that meeting costs little beside them,
// few enough that the workers share the batch evenly. It stops early once their data, paths
// and names pass bytes_por_item.
constexpr std::uint64_t arquivos_por_item = 256;
// While reads wait, far fewer: the writer waits for the item that comes first, and an item of
// 256 files read from a cold disk one after another holds it up for a good part of a second.
constexpr std::uint64_t arquivos_por_item_esperando = 16;
constexpr std::size_t bytes_por_item = 256 * 1024;

// How many reads may be outstanding when the device makes them wait: enough for an SSD's queue
// or a share's round trips, whatever the cores.
constexpr unsigned leitores_minimos = 16;
// Reads are taken to wait once a quarter of a window of files read waited for the device (from
// memory, a read sleeps now and then, where the kernel reads further ahead), and to have
// stopped waiting after a window with fewer: then the workers that only read go back to sleep.
constexpr std::uint64_t janela_de_arquivos = 256;
constexpr std::uint64_t esperas_que_contam = janela_de_arquivos / 4;

}  // namespace

unsigned trabalhadores_padrao()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

compactacao_paralela::compactacao_paralela(sistema_arquivos& sistema, unsigned trabalhadores, std::size_t orcamento)
    : sistema_(sistema), numero_trabalhadores_(std::max(1u, trabalhadores)),
      numero_leitores_(std::max(std::max(1u, trabalhadores), leitores_minimos)),
      orcamento_(orcamento),
      reserva_(2 * std::size_t{numero_leitores_} + 4)  // enough for the blocks in the workers' hands
{
    const trava travada(mutex_);
    trabalhadores_.reserve(numero_leitores_);
    // A thread the system can't make (a limit on processes or on memory) is no failure while
    // one works.
    numero_trabalhadores_ = iniciar_trabalhadores(numero_trabalhadores_);
    if (numero_trabalhadores_ == 0)
        throw erro_lote("O sistema não deixou criar as threads da compactação (falta memória, ou o limite de processos "
                        "do usuário foi atingido).");
}

unsigned compactacao_paralela::iniciar_trabalhadores(unsigned quantos)
{
    unsigned iniciados = 0;
    try {
        for (; iniciados < quantos && !parar_; ++iniciados) {
            if (!trabalhadores_.empty() && !ha_memoria_para(trabalhadores_.size() + 1)) break;
            const auto indice = static_cast<unsigned>(trabalhadores_.size());
            trabalhadores_.emplace_back([this, indice] { trabalhar(indice); });
        }
    } catch (const std::system_error&) {
    }
    return iniciados;
}

compactacao_paralela::~compactacao_paralela() { parar_trabalhadores(); }

void compactacao_paralela::parar_trabalhadores()
{
    {
        const trava travada(mutex_);
        parar_ = true;
    }
    ha_trabalho_.notify_all();
    ha_espera_.notify_all();
    for (std::thread& t : trabalhadores_) t.join();
}

void compactacao_paralela::contar_leitura(std::uint64_t arquivos, std::uint64_t esperaram)
{
    const bool faltava = falta_leitura();
    arquivos_na_janela_ += arquivos;
    esperas_na_janela_ += esperaram;
    if (esperas_na_janela_ >= esperas_que_contam) leituras_esperam_ = true;
    if (leituras_esperam_ && !so_leem_feitos_) {
        so_leem_feitos_ = true;
        so_leem_ = iniciar_trabalhadores(numero_leitores_ - numero_trabalhadores_);
    }
    if (arquivos_na_janela_ >= janela_de_arquivos) {
        leituras_esperam_ = esperas_na_janela_ >= esperas_que_contam;
        arquivos_na_janela_ = esperas_na_janela_ = 0;
    }
    avisar_se_mudou(faltava);
}

// Each worker more holds memory more: its stack (8 MiB of address space by default), its
// compressor and the blocks in its hands. Where the process's memory is bounded (ulimit -v), a
// worker is made only while what that many would hold can be had besides the budget, so that a
// run that works with less memory, with fewer workers, also works with more.
bool compactacao_paralela::ha_memoria_para(std::size_t trabalhadores) const
{
    constexpr std::size_t por_trabalhador = 12 << 20;
    // Address space only: nothing is written into it. Through a volatile, so that the compiler
    // makes the allocation it would otherwise see as unused.
    void* volatile prova = std::malloc(orcamento_ + trabalhadores * por_trabalhador);
    const bool ha = prova != nullptr;
    std::free(prova);
    return ha;
}

// When the workers that only read begin to be wanted they are woken; when they stop, the others,
// which read meanwhile only what they had begun, take the reading back.
void compactacao_paralela::avisar_se_mudou(bool faltava)
{
    const bool falta = falta_leitura();
    if (!faltava && falta) ha_espera_.notify_one();
    if (faltava && !falta && pode_tomar()) ha_trabalho_.notify_one();
}

// A piece to take is there: for the workers that only read while they are wanted, else for the
// others; neither takes one meant for the other.
void compactacao_paralela::avisar_que_ha_trecho()
{
    if (falta_leitura())
        ha_espera_.notify_one();
    else
        ha_trabalho_.notify_one();
}

// The workers that only read are wanted while reads wait and what waits for its turn holds less
// than half the budget. Past that, the compressors are behind the reading: what more the readers
// read would only wait, and be compressed after the device is done.
bool compactacao_paralela::falta_leitura() const
{
    return so_leem_ > 0 && leituras_esperam_ && em_uso_ < orcamento_ / 2;
}

void compactacao_paralela::trabalhar(unsigned indice)
{
    pasta_recente pasta;  // kept from one item to the next
    std::optional<compressor_deflate> compressor;  // this worker's own, for as long as it lives
    trava travada(mutex_);
    // The workers past those that compress are there for the reads that wait: from memory,
    // more of them would only take the cores' time from Deflate and from the writer.
    const bool so_le = indice >= numero_trabalhadores_;
    for (;;) {
        bool comprimir_lido = false;
        for (;;) {
            if (parar_) return;
            if (so_le) {
                if (falta_leitura() && pode_tomar()) break;
                travada.esperar(ha_espera_);
                continue;
            }
            if (lote_aberto_ && !lidos_.empty()) {
                comprimir_lido = true;
                break;
            }
            // While the workers that only read are wanted, the others only compress.
            if (pode_tomar() && !falta_leitura()) break;
            travada.esperar(ha_trabalho_);
        }
        ++ocupados_;
        // One turn: the piece taken under the lock, read without it, what was not reached given
        // back under it, compressed without it, handed over under it. A worker that only reads
        // leaves what it read to those that compress; they take it first in the archive first.
        try {
            if (comprimir_lido) {
                auto lido = lidos_.extract(lidos_.begin());
                travada.unlock();
                comprimir(lido.mapped(), compressor);
                travada.lock();
                if (lote_aberto_) entregar(lido.key(), std::move(lido.mapped()));
            } else {
                auto [inicio, tomado] = tomar();
                travada.unlock();
                leitura lida = ler(inicio, std::move(tomado), pasta);
                travada.lock();
                contar_leitura(lida.arquivos, lida.esperaram);
                if (lote_aberto_) {  // else the caller gave up on the batch meanwhile
                    // What was read waits for its compression: it counts from now on.
                    lida.feito.custo = custo_de(lida.feito);
                    contar(lida.feito.custo, 0);
                    devolver(lida.resto);
                    devolver(lida.aberto);
                    if (so_le) {
                        lidos_.emplace(inicio, std::move(lida.feito));
                        ha_trabalho_.notify_one();
                    } else {
                        travada.unlock();
                        comprimir(lida.feito, compressor);
                        travada.lock();
                        if (lote_aberto_) entregar(inicio, std::move(lida.feito));
                    }
                }
            }
        } catch (...) {
            // Only the bookkeeping can get here (a file's failures travel in its item): the
            // batch can't go on, and the writer says why at once.
            if (!travada.tem()) travada.lock();
            if (!falha_geral_) falha_geral_ = std::current_exception();
            ha_progresso_.notify_one();
        }
        --ocupados_;
        if (!lote_aberto_ && ocupados_ == 0) ha_progresso_.notify_one();
    }
}

// The piece the writer waits for is taken whatever the budget says, so the batch always moves.
bool compactacao_paralela::pode_tomar() const
{
    return lote_aberto_ && !a_ler_.empty() && (em_uso_ < orcamento_ || a_ler_.begin()->first == a_escrever_);
}

// The lowest piece; of a run of new files, only its first arquivos_por_item, the rest staying for
// the other workers.
compactacao_paralela::trecho_em compactacao_paralela::tomar()
{
    auto no = a_ler_.extract(a_ler_.begin());
    trecho_em tomado{no.key(), std::move(no.mapped())};
    contar(0, tomado.second.custo);
    trecho& t = tomado.second;
    const std::uint64_t por_item = leituras_esperam_ ? arquivos_por_item_esperando : arquivos_por_item;
    if (!t.aberto && t.fim - tomado.first.arquivo > por_item) {
        const std::uint64_t corte = tomado.first.arquivo + por_item;
        a_ler_.emplace(posicao{corte, 0}, trecho{t.fim});
        t.fim = corte;
    }
    // A worker woken when the budget made room passes the turn on: the room may be for more than
    // this piece, and no other wake-up comes until something is given back or written.
    if (pode_tomar()) avisar_que_ha_trecho();
    return tomado;
}

// Reads the blocks of `tomado` in list order: one more block of a file begun, or the first
// blocks of the next files, up to a file larger than a block. A failure ends the item, and nothing after it is given back.
compactacao_paralela::leitura compactacao_paralela::ler(posicao inicio, trecho tomado, pasta_recente& pasta)
{
    leitura lida;
    item& t = lida.feito;
    try {
        if (tomado.aberto) {
            const parte& p = t.partes.emplace_back(parte{std::nullopt, {}, tomado.aberto->proximo(), {}});
            t.seguinte = p.bloco.final ? posicao{inicio.arquivo + 1, 0} : posicao{inicio.arquivo, inicio.bloco + 1};
            lida.arquivos = 1;
            lida.esperaram = tomado.aberto->esperou();
            if (!p.bloco.final) lida.aberto.emplace(t.seguinte, std::move(tomado));
            return lida;
        }
        std::uint64_t i = inicio.arquivo;
        t.partes.reserve(static_cast<std::size_t>(tomado.fim - i));
        for (std::size_t lidos = 0; i < tomado.fim && lidos < bytes_por_item && !lida.aberto;) {
            arquivo_lote a = (*arquivo_)(i++);
            const std::uint16_t flags = flags_do_nome(a.nome, a.caminho);
            leitor_blocos leitor(sistema_.abrir_para_ler(a.caminho, a.pasta, pasta), reserva_);
            descricao_entrada entrada = descrever_entrada(std::move(a.nome), flags, leitor.estado(), a.caminho);
            const parte& p = t.partes.emplace_back(parte{std::move(entrada), std::move(a.caminho), leitor.proximo(), {}});
            ++lida.arquivos;
            lida.esperaram += leitor.esperou();
            // Long paths count as data: a worker's item in hand stays small with them too.
            lidos += p.bloco.dados.size() + p.caminho.size() + p.entrada->nome.size();
            if (!p.bloco.final) lida.aberto.emplace(posicao{i - 1, 1}, trecho{.aberto = std::move(leitor)});
        }
        t.seguinte = lida.aberto ? lida.aberto->first : posicao{i, 0};
        if (i < tomado.fim) lida.resto.emplace(posicao{i, 0}, trecho{tomado.fim});
    } catch (const erro_lote& falha) {
        // Whatever the system or the rules said while a file was opened, described or read is
        // that file's failure; anything else (memory running out) is the run's.
        t.falha = std::make_exception_ptr(erro_arquivo(falha));
    } catch (...) {
        t.falha = std::current_exception();
    }
    if (t.falha) {
        lida.resto.reset();
        lida.aberto.reset();
    }
    return lida;
}

// Back into a_ler_ for any worker, unless a failure before it has already ended the batch.
void compactacao_paralela::devolver(std::optional<trecho_em>& t)
{
    if (!t || (falha_ && t->first > *falha_)) return;
    trecho& resto = t->second;
    if (resto.aberto) resto.custo = custo_fixo_parte + resto.aberto->retido();
    contar(resto.custo, 0);
    a_ler_.insert(std::move(*t));
    avisar_que_ha_trecho();
}

void compactacao_paralela::comprimir(item& t, std::optional<compressor_deflate>& compressor)
{
    for (std::size_t i = 0; i < t.partes.size(); ++i) {
        try {
            if (!compressor) compressor.emplace();
            parte& p = t.partes[i];
            bloco_lido& b = p.bloco;
            p.original = b.dados.size();
            p.crc = static_cast<std::uint32_t>(crc32(0, b.dados.data(), static_cast<uInt>(b.dados.size())));
            if (b.dados.size() == tamanho_bloco) p.comprimido = reserva_.tomar();
            compressor->comprimir_bloco(b.dados, b.dicionario, b.final, p.comprimido);
            reserva_.devolver(std::move(b.dados));
            b.dados = buffer_bloco();
            b.dicionario = buffer_bloco();
        } catch (...) {
            // This block fails before anything after it, the reading's own failure included.
            t.partes.resize(i);
            t.falha = std::current_exception();
            return;
        }
    }
}

// Hands a compressed item to the writer. One that fails ends the reading after it.
void compactacao_paralela::entregar(posicao inicio, item t)
{
    if (t.falha && (!falha_ || inicio < *falha_)) {
        falha_ = inicio;
        for (auto depois = a_ler_.upper_bound(inicio); depois != a_ler_.end();) {
            contar(0, depois->second.custo);
            depois = a_ler_.erase(depois);
        }
    }
    const std::size_t custo = custo_de(t);
    contar(custo, t.custo);
    t.custo = custo;
    prontos_.emplace(inicio, std::move(t));
    // The caller waits only for the item it writes next: waking it for any other would cost a
    // switch per item for nothing.
    if (inicio == a_escrever_) ha_progresso_.notify_one();
}

std::size_t compactacao_paralela::custo_de(const item& t)
{
    std::size_t custo = custo_fixo_item;
    for (const parte& p : t.partes) {
        custo += custo_fixo_parte + p.bloco.dados.capacity() + p.bloco.dicionario.capacity() + p.comprimido.capacity();
        // A file's path and entry name, which may run to many kilobytes each.
        if (p.entrada) custo += p.caminho.capacity() + p.entrada->nome.capacity();
    }
    return custo;
}

// Moves what waits by `entra` and `sai` bytes, waking the workers when that makes room.
void compactacao_paralela::contar(std::size_t entra, std::size_t sai)
{
    const bool estava_cheio = em_uso_ >= orcamento_;
    const bool faltava = falta_leitura();
    em_uso_ = em_uso_ + entra - sai;
    if (estava_cheio && em_uso_ < orcamento_) avisar_que_ha_trecho();
    avisar_se_mudou(faltava);
}

compactacao_paralela::item compactacao_paralela::proximo_a_escrever()
{
    trava travada(mutex_);
    while (!falha_geral_ && (prontos_.empty() || prontos_.begin()->first != a_escrever_))
        travada.esperar(ha_progresso_);
    if (falha_geral_) std::rethrow_exception(falha_geral_);
    item t = std::move(prontos_.extract(prontos_.begin()).mapped());
    a_escrever_ = t.seguinte;
    contar(0, t.custo);
    // Over budget, the next piece may now be taken because it is the one awaited.
    if (em_uso_ >= orcamento_ && !a_ler_.empty() && a_ler_.begin()->first == a_escrever_) avisar_que_ha_trecho();
    return t;
}

void compactacao_paralela::escrever(escritor_zip& zip, item& t, std::string& caminho, std::uint64_t& guardados)
{
    for (parte& p : t.partes) {
        if (p.entrada) {
            zip.iniciar_entrada(std::move(*p.entrada));
            caminho = std::move(p.caminho);
        }
        zip.acrescentar(p.comprimido, p.crc, p.original);
        reserva_.devolver(std::move(p.comprimido));
        if (p.bloco.final) {
            try {
                zip.concluir_entrada();
            } catch (const erro_entrada_cresceu& falha) {
                throw erro_arquivo(erro_caminho(falha.what(), caminho));
            }
            ++guardados;
        }
    }
    if (t.falha) std::rethrow_exception(t.falha);
}

std::uint64_t compactacao_paralela::guardar(escritor_zip& zip, std::uint64_t quantidade,
                                            const std::function<arquivo_lote(std::uint64_t)>& arquivo)
{
    if (quantidade == 0) return 0;
    {
        const trava travada(mutex_);
        arquivo_ = &arquivo;
        a_ler_.emplace(posicao{}, trecho{quantidade});
        a_escrever_ = posicao{};
        falha_.reset();
        falha_geral_ = nullptr;
        lote_aberto_ = true;
        // Reads may still be waiting since the batch before: then the first piece is for a
        // worker that only reads.
        avisar_que_ha_trecho();
    }
    // However this ends, the workers let go of the batch before the archive is closed.
    struct encerramento {
        compactacao_paralela& c;
        ~encerramento() { c.encerrar_lote(); }
    } encerrar{*this};

    std::uint64_t guardados = 0;
    std::string caminho;
    for (posicao proxima; proxima.arquivo < quantidade;) {
        item t = proximo_a_escrever();
        proxima = t.seguinte;
        escrever(zip, t, caminho, guardados);
    }
    return guardados;
}

void compactacao_paralela::encerrar_lote()
{
    trava travada(mutex_);
    lote_aberto_ = false;
    a_ler_.clear();  // closes the files left part-read
    while (ocupados_ != 0) travada.esperar(ha_progresso_);
    lidos_.clear();
    prontos_.clear();
    em_uso_ = 0;
    arquivo_ = nullptr;
}

}  // namespace zumbrelo
