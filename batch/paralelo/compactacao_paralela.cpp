// How a run is stored on every core.
//
// The table. Every piece of the run not yet written is one `trabalho` in `trabalhos_`, keyed
// by the `posicao` where it begins (a file, and a block of it), which is also its place in the
// archives. A piece is in one of four states, and moves through them in this order:
//   a_ler     nobody took it: a `trecho`, a run of files not yet opened or the rest of a file begun
//   em_maos   a thread holds it outside the lock, reading or compressing
//   lido      a reader read it (an `item`), for a worker to compress
//   pronto    compressed, for the writer
// (a piece a worker reads it compresses at once: em_maos throughout). Its charge to the budget
// travels with it, in the same entry. The table's rules, checked where they are used:
//   1. The keys cut the rest of the run into consecutive pieces: each ends where the next begins
//      (proximo_a_escrever checks it of every piece written), and none begins where another does
//      (devolver).
//   2. The first entry is the piece the writer waits for; everything before it is written.
//   3. Only the thread that holds a piece brings it back (tomado_em); what drops pieces drops
//      only those nobody holds (apagar_soltos).
//   4. `em_uso_` is the sum of the charges (cobrar() alone changes them). Two indexes hold the
//      keys of the pieces `a_ler` and `lido`, so that the lowest of each is found at once
//      however many wait for the writer before it: pieces are added, change state and go only
//      through acrescentar(), passar() and apagar(), which keep them.
//
// Roles. Three kinds of thread, each waiting on one condition variable of its own; the first two
// run the same loop, em_turnos():
//   workers              one per core: take the lowest piece `lido`, or else the lowest piece
//                        `a_ler`, and read it outside the lock, giving back at once what they did
//                        not reach; then compress it with a zlib state of their own and bring it
//                        back `pronto`. They wait on `ha_trabalho_`.
//   readers              made the first time reads wait for the device: read pieces
//                        and bring them back `lido`; they wait on `ha_o_que_ler_`.
//   proximo_a_escrever   the writer, the caller's thread in guardar_parte(): takes the table's
//                        first piece once it is `pronto` and writes it; it waits on
//                        `ha_o_que_escrever_`, also for the threads to let go of a run that ends.
//                        The files whole in one block its worker laid out, headers and all, in
//                        one buffer (montar_entrada): among small files the one writer copies
//                        rather than builds, and frees one buffer an item rather than a few a
//                        file, each in the arena of the thread that made it.
// Whom to wake is decided in one place, acordar(), called at the end of every locked section
// that changes what a role waits for: every time a thread takes the lock again after working
// outside it, and whenever it takes something. It wakes one waiting thread of each role that can
// go on, and the woken one, taking something, calls it again, which passes the turn to the next.
//
// Reading and Deflate. From memory a worker reads what it compresses: a small file's bytes are
// still in the cache that read them, and no item changes hands (a pool that always hands the
// reading to other threads was measured 4–7 % more CPU on small files). When reads wait for the
// device (a share, a cloud disk, a cold SSD: a quarter of the files read so far in a window
// waited, which a first read that declines to wait tells), `leitores_esperando` readers are made, the first
// time, so that that many reads are outstanding, and while reads wait the workers only compress:
// Deflate never shares the cores with threads the device wakes. When reads stop waiting, or what
// is charged reaches half the budget (the compressors are behind), the readers sleep and the
// workers read again.
//
// Order. An item says where the next one begins (`seguinte`). The writer always takes the
// table's first piece, so it writes strictly in list order however the others finish, and
// stops at the end of a part by the `seguinte` of what it wrote. Taking a run of new files
// leaves its tail in the table, `a_ler`; a thread stopping early gives back the files after, and
// the rest of a large file whose block it read (one block an item, so a large file's blocks
// spread over the workers). No piece crosses the end of a part.
//
// Parts. guardar_parte() lets the reading go up to the end of the part after the one it
// writes (`liberado_`), so that part's files are read and compressed while the caller syncs and
// renames the one before. A part that holds a file the part before it replaces (the destination
// lies inside the origin) is read only once that part is in place, when its own guardar_parte()
// begins: the file is then stored as it is after the replacing, as the run reads it one part at
// a time.
//
// A list still gathered. comecar_sem_fim() opens a run whose list the walk is still making: the
// piece not taken ends at `sem_fim`, and every piece taken is cut at `liberado_`, which
// liberar() moves on as far as the files keep their places (`certos_`), never past the end of
// the part after the one being written (estender_leitura). A part whole among those files may
// be stored already; completar() gives the count: the last piece now ends there, and
// guardar_parte() goes on as for a list given whole. The pieces are cut elsewhere than they
// would be, but an item's bounds never change a byte of the archives.
//
// Memory. What a piece holds from its taking to its writing is charged to its entry: its
// buffers, as long as they are (a compressed block is moved to a buffer of its own length when it
// leaves most of a block's buffer unused), its paths and names, the block a file left open reads
// ahead, and a fixed charge per item and per block, so that empty files are bounded too. A
// piece is taken only while what is charged before it in the archive's order stays under the
// budget and all that is charged stays under 1¼ budgets; the piece the writer waits for (the
// table's first) is always taken, so the run always moves. A piece is charged before it is
// read for what reading it will hold (tomar): the next block a file begun reads ahead, or an
// item's bytes_por_item; a file whose first block takes an item past what it was charged, as
// its status when opened tells, is charged the rest before its blocks are read (cobrar_mais).
// Once read, the charge is what the piece holds; compressing it adds up to a compressed block,
// charged when it comes back `pronto`. Pieces far ahead never
// hold back those next to the writer: a large file's blocks go to every worker however many
// files after it were begun. Left uncounted: the block pool (reserva_blocos, at most
// 2 × workers + 4 spare buffers), the workers' zlib states with the output buffer each keeps
// for whole files, and the archive's own buffers.
//
// How a run ends. The writer returns from the last part when what it wrote reaches the end of
// the list, or rethrows an item's `falha` when it reaches that item, after writing everything
// before it; a failing item also sets `falha_` as soon as it is read, and nothing after it is
// taken or given back any more. Either way encerrar_lote() clears `lote_aberto_`, drops what no
// thread holds and waits until `ocupados_` is 0; a thread finding `lote_aberto_`
// cleared drops what it holds. A failure of the bookkeeping itself (no memory for it) is no
// file's: it is kept in `falha_geral_` and the writer rethrows it at once; so is interromper()'s,
// when the run failed elsewhere (the walk, a part's check), and nothing more is taken then.
// `parar_` ends the threads themselves, when the object goes.
//
// Tunables.
//   orcamento_para               32 MiB, or 3 blocks a worker past 10 workers  what is read and not
//                                        written, before the pieces ahead wait
//   tamanho_bloco                1 MiB   a large file's piece (buffer_bloco.hpp)
//   arquivos_por_item            256     small files a thread takes at once, warm
//   arquivos_por_item_esperando  16      the same while reads wait: an item holds the writer up less
//   bytes_por_item               256 KiB an item stops growing past this much data
//   leitores_esperando           16      readers made while reads wait
//   espera_do_dispositivo        256, 64, 4  the window of files over which waiting reads are
//                                        judged, the waits that keep the device judged slow at its
//                                        end, and those (a quarter so far) that judge it slow
//   custo_fixo_item, _parte      256, 1 KiB  the bookkeeping charged per item and per block
//   teto_                        1¼ budgets  what all that is charged stays under
//   leitores_leem                ½ budget  what is charged past which the readers sleep
//   reserva_                     2 × workers + 4  spare block buffers kept (reserva_blocos.hpp)
//   tamanho_dicionario           32 KiB  the input before a block that primes its stream (buffer_bloco.hpp)
//   pedaco_de_entrada            64 KiB  the input a block is compressed by, checking between pieces
//                                        whether the run was interrupted (compressor_deflate.hpp)
//   comprimir                    ½ block  a compressed block shorter than this leaves the pool's buffer
//   memoria_por_thread           12 MiB  each thread's stack and state, where memory is bounded
//   espera_por_descritores       2 s     a reader out of descriptors waits this long while no other
//                                        thread gives one back, and the walk as long (espera_com_prazo.hpp)
// Elsewhere, for the same run: the early reading's step of 256 files (execucao_lote.cpp), the
// parts written during the walk (at most 4 held aside, and one for every 64 files the process
// may open: escritor_das_partes.cpp), the listing helpers (16 while listings wait, one a
// core otherwise) and the 256 entries a folder must average to be listed ahead
// (listagens_adiante.cpp), the 64 parents the walk holds open (coleta.cpp), the list's 1 MiB
// chunks with one anchor for every 16 names (lista_caminhos.hpp), the archive's 1 MiB write
// buffer (saida_bufferizada.cpp), the central directory's 1 MiB buffers (escritor_zip.hpp) and
// the write-back begun every 8 MiB a part grows (passo_gravacao, sistema_arquivos_posix.cpp).
//
// Descriptors. Each worker and reader opens its files in a descriptor table of its own where
// the system has one to give (tabela_de_descritores_propria: Linux), so that opening and closing
// small files on every core doesn't meet at one lock in the kernel. No descriptor may then cross
// threads: a file begun is let go of before it is given back and opened again, checked, by the
// thread that takes its next block (ler()); no trecho in the table holds one open.
//
// Who touches what. `mutex_` guards every member that changes while threads run; the three
// condition variables wait on it. The members it guards are marked so in the header, and a
// clang build checks every access (-Wthread-safety). Not under `mutex_`: the constants,
// `reserva_` (its own lock, a plain one), `lote_`'s division and file function (set by
// comecar_sem_fim() before any thread takes part in the run, read without the lock while it is
// open; its count and espera_a_anterior, set by completar() under it on the writer's thread,
// are read under it, or by the writer),
// each thread's `pasta_recente`, each worker's zlib state, and the trecho or item a thread
// holds, which is its own until it brings it back under the lock (its entry, `em_maos`, stays
// in the table meanwhile, holding only its charge).

#include "compactacao_paralela.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "erro_lote.hpp"
#include "espera_com_prazo.hpp"

namespace zumbrelo {
namespace {

constexpr std::size_t custo_fixo_item = 256;
constexpr std::size_t custo_fixo_parte = 1024;

// Where the files not yet taken end while the list is still gathered.
constexpr std::uint64_t sem_fim = static_cast<std::uint64_t>(-1);

// Enough small files that meeting at the lock costs little beside them, few enough that the
// readers share the run evenly.
constexpr std::uint64_t arquivos_por_item = 256;
// While reads wait, far fewer: the writer waits for the item that comes first, and an item of
// 256 files read from a cold disk one after another holds it up for a good part of a second.
constexpr std::uint64_t arquivos_por_item_esperando = 16;
constexpr std::size_t bytes_por_item = 256 * 1024;

// Enough reads outstanding for an SSD's queue or a share's round trips, whatever the cores.
constexpr unsigned leitores_esperando = 16;

// Each thread more holds memory more: its stack (8 MiB of address space by default), a
// compressor's zlib state, the blocks in its hands.
constexpr std::size_t memoria_por_thread = 12 << 20;

// `abrir()`, a file opened or opened again; where the process has as many files open as it may
// (erro_sem_descritores), the thread lets go of its own folder and tries again as other
// threads finish their reads (`devolvidos` counts them), so that many threads sharing a low
// limit take turns rather than blame a file. Only when none finishes for espera_por_descritores
// does it stop.
template <class Abrir>
auto com_descritor(const std::atomic<std::uint64_t>& devolvidos, pasta_recente& pasta, const Abrir& abrir)
{
    std::uint64_t visto = devolvidos.load(std::memory_order_relaxed);
    espera_com_prazo espera(espera_por_descritores);
    for (;;) {
        try {
            return abrir();
        } catch (const erro_sem_descritores&) {
            pasta = pasta_recente{};
            if (const std::uint64_t agora = devolvidos.load(std::memory_order_relaxed); agora != visto) {
                visto = agora;
                espera.recomecar();
            } else if (espera.vencida()) {
                throw;
            }
            espera.pausar();
        }
    }
}

}  // namespace

std::size_t compactacao_paralela::orcamento_para(unsigned trabalhadores)
{
    return std::max(orcamento_minimo, 3 * tamanho_bloco * std::size_t{trabalhadores});
}

compactacao_paralela::compactacao_paralela(sistema_arquivos& sistema, unsigned trabalhadores, std::size_t orcamento)
    : sistema_(sistema), orcamento_(orcamento), teto_(orcamento + orcamento / 4),
      reserva_(2 * std::size_t{std::max(1u, trabalhadores)} + 4)  // the blocks in the workers' hands, in and out
{
    const trava travada(mutex_);
    threads_.reserve(std::size_t{std::max(1u, trabalhadores)} + leitores_esperando);
    // A thread the system can't make (a limit on processes or on memory) is no failure while
    // one works.
    trabalhadores_ = iniciar_threads(std::max(1u, trabalhadores), papel::trabalhador);
    if (trabalhadores_ == 0)
        throw erro_lote("O sistema não deixou criar as threads da compactação (falta memória, ou o limite de processos "
                        "do usuário foi atingido).");
}

unsigned compactacao_paralela::iniciar_threads(unsigned quantos, papel quem)
{
    unsigned iniciados = 0;
    try {
        for (; iniciados < quantos && !parar_; ++iniciados) {
            if (!threads_.empty() && !ha_memoria_para(threads_.size() + 1)) break;
            threads_.emplace_back(&compactacao_paralela::em_turnos, this, quem);
        }
    } catch (const std::system_error&) {
    }
    return iniciados;
}

compactacao_paralela::~compactacao_paralela()
{
    {
        const trava travada(mutex_);
        parar_ = true;
    }
    ha_trabalho_.notify_all();
    ha_o_que_ler_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// Where the process's memory is bounded (ulimit -v), a thread is made only while what that many
// would hold can be had besides the budget, so that a run that works with less memory, with
// fewer threads, also works with more.
bool compactacao_paralela::ha_memoria_para(std::size_t threads) const
{
    // Address space only: nothing is written into it. Through a volatile, so that the compiler
    // makes the allocation it would otherwise see as unused.
    void* volatile prova = std::malloc(teto_ + threads * memoria_por_thread);
    const bool ha = prova != nullptr;
    std::free(prova);
    return ha;
}

void compactacao_paralela::acordar()
{
    if (trabalhadores_parados_ > 0 && trabalhador_pode_seguir()) ha_trabalho_.notify_one();
    if (leitores_parados_ > 0 && leitor_pode_seguir()) ha_o_que_ler_.notify_one();
    if (escritor_parado_ && pode_escrever()) ha_o_que_escrever_.notify_one();
}

// The readers read while reads wait and what is charged holds less than half the budget; the
// workers, the rest of the time. Past half the budget the compressors are behind the reading:
// what more the readers read, far ahead, would take the room that the next blocks of a large
// file need (its blocks are read one after another, by one reader at a time), and that file
// would go one block at a time, on one core.
bool compactacao_paralela::leitores_leem() const
{
    return leituras_.espera() && leitores_ > 0 && em_uso_ < orcamento_ / 2;
}

bool compactacao_paralela::pode_comprimir() const
{
    return lote_aberto_ && !falha_geral_ && !lidos_.empty();
}

bool compactacao_paralela::trabalhador_pode_seguir() const
{
    return pode_comprimir() || (!leitores_leem() && pode_tomar());
}

bool compactacao_paralela::leitor_pode_seguir() const
{
    return leitores_leem() && pode_tomar();
}

// The item it waits for, a failure that ends the run, or, once the run ends, every thread
// having let go of it.
bool compactacao_paralela::pode_escrever() const
{
    if (!lote_aberto_) return ocupados_ == 0;
    if (falha_geral_) return true;
    return !trabalhos_.empty() && trabalhos_.begin()->second.em == trabalho::estado::pronto;
}

// The lowest piece, if the reading is let that far and the budget before it has room; the piece
// the writer waits for whatever the budget says, so the run always moves.
bool compactacao_paralela::pode_tomar() const
{
    if (!lote_aberto_ || falha_geral_ || a_ler_.empty()) return false;
    const posicao proxima = *a_ler_.begin();
    if (proxima.arquivo >= liberado_) return false;
    return proxima == trabalhos_.begin()->first || (em_uso_ < teto_ && carga_antes(proxima) < orcamento_);
}

// The turns of either role. A worker takes the lowest item a reader left, or else a piece it
// reads itself, and compresses it: reading and compressing on one thread keeps a small file's
// bytes in the cache that read them. A reader only reads, and leaves what it read `lido`.
// Every time a thread takes the lock again it has changed what the others wait for (a piece
// given back, an item to compress or to write), so it calls acordar() before it lets go again:
// a worker that gave back the rest of a large file and then compressed its block without waking
// anyone would leave the others parked while that file's next blocks waited for it.
void compactacao_paralela::em_turnos(papel quem)
{
    const bool so_le = quem == papel::leitor;
    // Many threads opening and closing small files would otherwise meet at the descriptor
    // table's lock; a file's descriptor then never leaves this thread (see ler()).
    tabela_de_descritores_propria();
    pasta_recente pasta;  // kept from one item to the next
    std::optional<compressor_deflate> compressor;  // a worker's own, for as long as it lives
    buffer_bloco saida;                            // and the output of its last whole file
    trava travada(mutex_);
    for (;;) {
        esperar_a_vez(quem, travada, pasta);
        if (parar_) return;
        ++ocupados_;
        try {
            std::optional<std::pair<posicao, item>> lido;
            if (!so_le && pode_comprimir()) {
                lido = tomar_lido();
            } else {
                auto [inicio, tomado] = tomar();
                acordar();
                travada.unlock();
                leitura lida = ler(inicio, std::move(tomado), pasta);
                // Its files are closed or let go of: any thread waiting for a descriptor may try again.
                devolvidos_.fetch_add(1, std::memory_order_relaxed);
                travada.lock();
                lido = registrar(inicio, std::move(lida));
                if (so_le && lido) {
                    entregar(lido->first, std::move(lido->second), trabalho::estado::lido);
                    lido.reset();
                }
            }
            if (lido) {
                acordar();
                travada.unlock();
                comprimir(lido->second, compressor, saida);
                travada.lock();
                if (lote_aberto_) entregar(lido->first, std::move(lido->second), trabalho::estado::pronto);
            }
        } catch (...) {
            // Only the bookkeeping can get here (a file's failures travel in its item): the run
            // can't go on, and the writer says why at once.
            if (!travada.tem()) travada.lock();
            if (!falha_geral_) falha_geral_ = std::current_exception();
        }
        --ocupados_;
        acordar();
    }
}

void compactacao_paralela::esperar_a_vez(papel quem, trava& travada, pasta_recente& pasta)
{
    if (quem == papel::leitor) {
        while (!parar_ && !leitor_pode_seguir()) {
            pasta = pasta_recente{};
            ++leitores_parados_;
            travada.esperar(ha_o_que_ler_);
            --leitores_parados_;
        }
    } else {
        while (!parar_ && !trabalhador_pode_seguir()) {
            pasta = pasta_recente{};
            ++trabalhadores_parados_;
            travada.esperar(ha_trabalho_);
            --trabalhadores_parados_;
        }
    }
}

// What a thread read, under the lock again: what it did not reach given back, and the item,
// unless the run ended or failed before it meanwhile.
std::optional<std::pair<compactacao_paralela::posicao, compactacao_paralela::item>>
compactacao_paralela::registrar(posicao inicio, leitura lida)
{
    contar_leitura(lida.arquivos, lida.esperaram);
    if (!lote_aberto_) return std::nullopt;
    devolver(lida.resto);
    devolver(lida.aberto);
    if (lida.feito.falha) marcar_falha(inicio);
    const auto no = tomado_em(inicio);
    if (falha_ && inicio > *falha_) {
        apagar(no);
        return std::nullopt;
    }
    cobrar(no->second, custo_de(lida.feito));
    return std::pair{inicio, std::move(lida.feito)};
}

compactacao_paralela::tabela::iterator compactacao_paralela::tomado_em(posicao inicio)
{
    const auto no = trabalhos_.find(inicio);
    if (no == trabalhos_.end() || no->second.em != trabalho::estado::em_maos)
        throw std::logic_error("compactacao_paralela: uma peça volta sem ter sido tomada");
    return no;
}

void compactacao_paralela::contar_leitura(std::uint64_t arquivos, std::uint64_t esperaram)
{
    leituras_.contar(arquivos, esperaram);
    if (leituras_.espera() && !leitores_feitos_) {
        leitores_feitos_ = true;
        leitores_ = iniciar_threads(leitores_esperando, papel::leitor);
    }
}

// The lowest piece; of a run of new files, only its first arquivos_por_item and never past the
// end of its part, the rest staying for the other readers.
compactacao_paralela::trecho_em compactacao_paralela::tomar()
{
    const auto no = trabalhos_.find(*a_ler_.begin());
    const posicao inicio = no->first;
    trecho t = std::exchange(no->second.a_ler, {});
    if (!t.aberto) {
        const std::uint64_t por_item = leituras_.espera() ? arquivos_por_item_esperando : arquivos_por_item;
        const std::uint64_t fim_da_parte = lote_.divisao.fim(lote_.divisao.parte_de(inicio.arquivo));
        const std::uint64_t corte = std::min({t.fim, inicio.arquivo + por_item, fim_da_parte, liberado_});
        if (corte < t.fim) acrescentar(posicao{corte, 0}, trecho{t.fim});
        t.fim = corte;
    }
    passar(no, trabalho::estado::em_maos);
    // Charged before it is read for what reading it will hold: the next block ahead of a file
    // begun, or an item's data; a file that takes an item past that is charged before its
    // blocks are read (cobrar_mais).
    const std::size_t previsto = t.aberto ? reserva_blocos::capacidade + tamanho_dicionario
                                          : custo_fixo_parte * (t.fim - inicio.arquivo) + bytes_por_item;
    cobrar(no->second, no->second.carga + custo_fixo_item + previsto);
    return {inicio, std::move(t)};
}

// The lowest piece a reader left, for a worker to compress.
std::pair<compactacao_paralela::posicao, compactacao_paralela::item> compactacao_paralela::tomar_lido()
{
    const auto no = trabalhos_.find(*lidos_.begin());
    passar(no, trabalho::estado::em_maos);
    return {no->first, std::exchange(no->second.feito, {})};
}

// Reads the blocks of `tomado` in list order: one more block of a file begun, or the first
// blocks of the next files, up to a file larger than a block. A failure ends the item, and
// nothing after it is given back. A file begun is given back let go of, and opened again by
// whichever thread reads its next block: each thread's descriptors are its own, and one closed
// on another thread would close whatever that thread holds under the same number.
compactacao_paralela::leitura compactacao_paralela::ler(posicao inicio, trecho tomado, pasta_recente& pasta)
{
    leitura lida;
    item& t = lida.feito;
    try {
        if (tomado.aberto) {
            com_descritor(devolvidos_, pasta, [&] { tomado.aberto->retomar(pasta); });
            const parte& p = t.partes.emplace_back(parte{std::nullopt, {}, tomado.aberto->proximo(), {}});
            t.seguinte = p.bloco.final ? posicao{inicio.arquivo + 1, 0} : posicao{inicio.arquivo, inicio.bloco + 1};
            lida.arquivos = 1;
            lida.esperaram = tomado.aberto->esperou();
            if (!p.bloco.final) {
                tomado.aberto->soltar();
                lida.aberto.emplace(t.seguinte, std::move(tomado));
            }
            return lida;
        }
        std::uint64_t i = inicio.arquivo;
        t.partes.reserve(static_cast<std::size_t>(tomado.fim - i));
        std::size_t cobrados = bytes_por_item;  // as tomar() charged them
        for (std::size_t lidos = 0; i < tomado.fim && lidos < bytes_por_item && !lida.aberto;) {
            arquivo_lote a = lote_.arquivo(i++);
            const std::uint16_t flags = flags_do_nome(a.nome, a.caminho);
            leitor_blocos leitor(
                com_descritor(devolvidos_, pasta, [&] { return sistema_.abrir_para_ler(a.caminho, a.pasta, pasta); }),
                reserva_);
            const std::size_t tera = lidos + a.caminho.size() + a.nome.size() + leitor.memoria_do_primeiro_bloco();
            if (tera > cobrados) {
                cobrar_mais(inicio, tera - cobrados);
                cobrados = tera;
            }
            descricao_entrada entrada = descrever_entrada(std::move(a.nome), flags, leitor.estado(), a.caminho);
            const parte& p = t.partes.emplace_back(parte{std::move(entrada), std::move(a.caminho), leitor.proximo(), {}});
            ++lida.arquivos;
            lida.esperaram += leitor.esperou();
            // Long paths count as data: an item in hand stays small with them too.
            lidos += p.bloco.dados.size() + p.caminho.size() + p.entrada->nome.size();
            if (!p.bloco.final) {
                leitor.soltar();
                lida.aberto.emplace(posicao{i - 1, 1}, trecho{.aberto = std::move(leitor)});
            }
        }
        t.seguinte = lida.aberto ? lida.aberto->first : posicao{i, 0};
        if (i < tomado.fim) lida.resto.emplace(posicao{i, 0}, trecho{tomado.fim});
    } catch (const erro_sem_descritores&) {
        t.falha = std::current_exception();  // the run's own limit, waited on in vain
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

// Wakes nobody: a larger charge lets no role go on that could not before.
void compactacao_paralela::cobrar_mais(posicao inicio, std::size_t mais)
{
    const trava travada(mutex_);
    trabalho& t = tomado_em(inicio)->second;
    cobrar(t, t.carga + mais);
}

// Back into the table for any thread to take, unless a failure before it has already ended the run.
void compactacao_paralela::devolver(std::optional<trecho_em>& t)
{
    if (!t || (falha_ && t->first > *falha_)) return;
    const std::size_t carga = t->second.aberto ? custo_fixo_parte + t->second.aberto->retido() : 0;
    cobrar(acrescentar(t->first, std::move(t->second)), carga);
}

// What was read, or compressed, of the piece taken at `inicio`; dropped where a failure before
// it ended the run meanwhile.
void compactacao_paralela::entregar(posicao inicio, item t, trabalho::estado como)
{
    if (t.falha) marcar_falha(inicio);
    const auto no = tomado_em(inicio);
    if (falha_ && inicio > *falha_) {
        apagar(no);
        return;
    }
    // What a reader brings was charged as registrar() found it; compressed, it holds other buffers.
    if (como == trabalho::estado::pronto) cobrar(no->second, custo_de(t));
    no->second.feito = std::move(t);
    passar(no, como);
}

void compactacao_paralela::marcar_falha(posicao inicio)
{
    if (falha_ && *falha_ <= inicio) return;
    falha_ = inicio;
    apagar_soltos(inicio);
}

compactacao_paralela::trabalho& compactacao_paralela::acrescentar(posicao em, trecho t)
{
    const auto [no, novo] = trabalhos_.try_emplace(em, trabalho{.a_ler = std::move(t)});
    if (!novo) throw std::logic_error("compactacao_paralela: duas peças começam no mesmo lugar");
    a_ler_.insert(em);
    return no->second;
}

void compactacao_paralela::passar(tabela::iterator no, trabalho::estado para)
{
    if (std::set<posicao>* de = indice(no->second.em)) de->erase(no->first);
    no->second.em = para;
    if (std::set<posicao>* a = indice(para)) a->insert(no->first);
}

compactacao_paralela::tabela::iterator compactacao_paralela::apagar(tabela::iterator no)
{
    cobrar(no->second, 0);
    if (std::set<posicao>* de = indice(no->second.em)) de->erase(no->first);
    return trabalhos_.erase(no);
}

std::set<compactacao_paralela::posicao>* compactacao_paralela::indice(trabalho::estado e)
{
    switch (e) {
    case trabalho::estado::a_ler: return &a_ler_;
    case trabalho::estado::lido: return &lidos_;
    case trabalho::estado::em_maos:
    case trabalho::estado::pronto: break;
    }
    return nullptr;
}

// The pieces in a thread's hands stay: their thread finds them when it brings them back.
void compactacao_paralela::apagar_soltos(std::optional<posicao> depois)
{
    auto no = depois ? trabalhos_.upper_bound(*depois) : trabalhos_.begin();
    while (no != trabalhos_.end()) no = no->second.em == trabalho::estado::em_maos ? std::next(no) : apagar(no);
}

void compactacao_paralela::comprimir(item& t, std::optional<compressor_deflate>& compressor, buffer_bloco& saida)
{
    std::size_t i = 0;
    try {
        if (!compressor) compressor.emplace();
        for (; i < t.partes.size(); ++i) {
            parte& p = t.partes[i];
            bloco_lido& b = p.bloco;
            p.original = b.dados.size();
            p.crc = static_cast<std::uint32_t>(crc32(0, b.dados.data(), static_cast<uInt>(b.dados.size())));
            // A whole file in one block is laid out with its headers, so that the one writer
            // copies an item's files rather than builds them, and frees none of their buffers
            // far from the thread that made them.
            const bool inteiro = p.entrada && b.final;
            if (!inteiro && b.dados.size() == tamanho_bloco) p.comprimido = reserva_.tomar();
            compressor->comprimir_bloco(b.dados, b.dicionario, b.final, inteiro ? saida : p.comprimido, &interrompida_);
            // What waits for the writer holds what it needs: a block that compressed well leaves
            // the pool's buffer to the next block.
            if (p.comprimido.capacity() >= reserva_blocos::capacidade && p.comprimido.size() < tamanho_bloco / 2) {
                buffer_bloco justo(p.comprimido.begin(), p.comprimido.end());
                reserva_.devolver(std::move(p.comprimido));
                p.comprimido = std::move(justo);
            }
            reserva_.devolver(std::move(b.dados));
            b.dados = buffer_bloco();
            b.dicionario = buffer_bloco();
            // Last, as all or nothing: the file is then laid out, and can no longer fail.
            if (inteiro) montar_entrada(t.montadas, *p.entrada, p.crc, saida, p.original);
        }
    } catch (...) {
        // This block fails before anything after it, the reading's own failure included.
        t.partes.resize(i);
        t.falha = std::current_exception();
    }
    // The files laid out leave `partes`: they are all before any part that is not.
    t.partes.erase(t.partes.begin(), t.partes.begin() + static_cast<std::ptrdiff_t>(t.montadas.quantas));
}

std::size_t compactacao_paralela::custo_de(const item& t)
{
    std::size_t custo = custo_fixo_item;
    for (const parte& p : t.partes) {
        custo += custo_fixo_parte + p.bloco.dados.capacity() + p.bloco.dicionario.capacity() + p.comprimido.capacity();
        // A file's path and entry name, which may run to many kilobytes each.
        if (p.entrada) custo += p.caminho.capacity() + p.entrada->nome.capacity();
    }
    const entradas_montadas& m = t.montadas;
    return custo + custo_fixo_parte * m.quantas + m.dados.capacity() + m.registros.capacity();
}

void compactacao_paralela::cobrar(trabalho& t, std::size_t custo)
{
    em_uso_ = em_uso_ - t.carga + custo;
    t.carga = custo;
}

std::size_t compactacao_paralela::carga_antes(posicao em) const
{
    std::size_t soma = 0;
    for (auto no = trabalhos_.begin(); no != trabalhos_.end() && no->first < em; ++no) soma += no->second.carga;
    return soma;
}

compactacao_paralela::item compactacao_paralela::proximo_a_escrever()
{
    trava travada(mutex_);
    while (!pode_escrever()) {
        escritor_parado_ = true;
        travada.esperar(ha_o_que_escrever_);
        escritor_parado_ = false;
    }
    if (falha_geral_) std::rethrow_exception(falha_geral_);
    item pronto = std::exchange(trabalhos_.begin()->second.feito, {});
    apagar(trabalhos_.begin());
    // The pieces cut the run without a gap: the next begins where this one ends, unless this one
    // failed (nothing after it is kept) or was the run's last.
    if (!pronto.falha && !trabalhos_.empty() && trabalhos_.begin()->first != pronto.seguinte)
        throw std::logic_error("compactacao_paralela: falta a peça seguinte à que foi escrita");
    acordar();
    return pronto;
}

void compactacao_paralela::escrever(escritor_zip& zip, item& t, std::string& caminho, std::uint64_t& guardados)
{
    if (t.montadas.quantas > 0) {
        zip.gravar_entradas(t.montadas);
        guardados += t.montadas.quantas;
    }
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

void compactacao_paralela::comecar(lote_partes lote)
{
    const std::uint64_t quantidade = lote.quantidade;
    comecar_sem_fim(lote.divisao, std::move(lote.arquivo));
    completar(quantidade, std::move(lote.espera_a_anterior));
}

void compactacao_paralela::comecar_sem_fim(divisao_em_partes divisao, std::function<arquivo_lote(std::uint64_t)> arquivo)
{
    const trava travada(mutex_);
    lote_ = {0, divisao, std::move(arquivo)};
    comecadas_ = 0;
    completa_ = false;
    certos_ = 0;
    liberado_ = 0;
    falha_.reset();
    falha_geral_ = nullptr;
    interrompida_.store(false, std::memory_order_relaxed);
    acrescentar(posicao{}, trecho{sem_fim});
    lote_aberto_ = true;
}

std::uint64_t compactacao_paralela::certos()
{
    const trava travada(mutex_);
    return certos_;
}

void compactacao_paralela::liberar(std::uint64_t n)
{
    const trava travada(mutex_);
    certos_ = std::max(certos_, n);
    estender_leitura();
}

// The files whose places are sure, up to the end of the part after the one being written (the
// second, before any is), so that it is read while the one before is closed. Once the list is
// complete, a part that holds a file the part before it replaces is read only once that one
// is in place: from its own guardar_parte() on. Files whose places are sure before the list
// is complete are never such files: only a file named as a part can be one.
void compactacao_paralela::estender_leitura()
{
    const std::uint64_t seguinte = std::max<std::uint64_t>(comecadas_, 1) + 1;
    std::uint64_t ate = lote_.divisao.fim(seguinte);
    if (completa_) {
        ate = std::min(ate, lote_.quantidade);
        if (lote_.divisao.inicio(seguinte) < ate && lote_.espera_a_anterior && lote_.espera_a_anterior(seguinte))
            ate = lote_.divisao.inicio(seguinte);
    }
    liberado_ = std::max(liberado_, std::min(certos_, ate));
    acordar();
}

void compactacao_paralela::completar(std::uint64_t quantidade, std::function<bool(std::uint64_t)> espera_a_anterior)
{
    bool todas_guardadas = false;
    {
        const trava travada(mutex_);
        lote_.quantidade = quantidade;
        lote_.espera_a_anterior = std::move(espera_a_anterior);
        // What no thread has taken of the list's end now ends with it (unless a failure before
        // it dropped it already).
        const auto fim = trabalhos_.empty() ? trabalhos_.end() : std::prev(trabalhos_.end());
        if (fim != trabalhos_.end() && fim->second.em == trabalho::estado::a_ler && fim->second.a_ler.fim == sem_fim) {
            if (fim->first.arquivo < quantidade)
                fim->second.a_ler.fim = quantidade;
            else
                apagar(fim);
        }
        completa_ = true;
        certos_ = quantidade;
        estender_leitura();
        todas_guardadas = lote_.divisao.inicio(comecadas_ + 1) >= quantidade;
    }
    // Nothing to store, or every part stored before the count was known.
    if (todas_guardadas) encerrar_lote();
}

std::uint64_t compactacao_paralela::guardar_parte(escritor_zip& zip)
{
    std::uint64_t inicio = 0;
    std::uint64_t fim = 0;
    {
        const trava travada(mutex_);
        inicio = lote_.divisao.inicio(comecadas_ + 1);
        fim = lote_.divisao.fim(comecadas_ + 1);
        if (completa_) fim = std::min(fim, lote_.quantidade);
        else if (certos_ < fim) throw std::logic_error("guardar_parte: a parte não está inteira entre os arquivos liberados");
        if (inicio >= fim) return 0;
        ++comecadas_;
        estender_leitura();
    }
    // Once the last part is stored, or on any failure, the threads let go of the run before the
    // archive is closed.
    struct encerramento {
        compactacao_paralela& c;
        std::uint64_t fim;
        const int excecoes = std::uncaught_exceptions();
        ~encerramento()
        {
            if (fim == c.lote_.quantidade || std::uncaught_exceptions() > excecoes) c.encerrar_lote();
        }
    } encerrar{*this, fim};

    std::uint64_t guardados = 0;
    std::string caminho;
    for (posicao proxima{inicio, 0}; proxima.arquivo < fim;) {
        item t = proximo_a_escrever();
        proxima = t.seguinte;
        escrever(zip, t, caminho, guardados);
    }
    return guardados;
}

void compactacao_paralela::interromper()
{
    const trava travada(mutex_);
    if (!lote_aberto_ || falha_geral_) return;
    falha_geral_ = std::make_exception_ptr(erro_lote("A compactação foi interrompida."));
    // The blocks being compressed stop too, so that the threads let go of the run at once.
    interrompida_.store(true, std::memory_order_relaxed);
    acordar();
}

void compactacao_paralela::encerrar_lote()
{
    trava travada(mutex_);
    lote_aberto_ = false;
    apagar_soltos(std::nullopt);  // with the files left part-read (let go of already)
    while (!pode_escrever()) {
        escritor_parado_ = true;
        travada.esperar(ha_o_que_escrever_);
        escritor_parado_ = false;
    }
    trabalhos_.clear();  // what the threads held as they let go
    em_uso_ = 0;
    liberado_ = 0;
}

}  // namespace zumbrelo
