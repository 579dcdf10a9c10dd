// etapas [--threads N] ORIGEM PASTA
//
// What bounds a run of ORIGEM on N threads (one unless told): each stage the run is made of,
// measured alone over the tree's files in the run's order, so that one can tell which would be
// the ceiling and how far the run is from it:
//   walk          the run's own walk of ORIGEM (coletar_arquivos), on the one thread the run gives it
//   reading       open, status, read and close of each file, as a worker does, on N threads
//   read+Deflate  each block read and compressed on the same thread, as a worker does, on N threads
//   Deflate       level 6 in the run's block form from memory, with each block's CRC-32, and a
//                 one-block file's headers laid out, as a worker does, on N threads
//   writing       the archive writer fed with the entries already compressed: headers (copied
//                 where laid out), data, central directory, the flush to the disk and the
//                 rename, into PASTA; one thread, as the run has one writer
// Each line gives files/s and MB/s (of the input, or of the archive for the last) and seconds.
// The run can't beat walk + writing where neither overlaps the rest, nor max(read+Deflate,
// writing) where both do.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "caminhos.hpp"
#include "coleta.hpp"
#include "compressor_deflate.hpp"
#include "escritor_zip.hpp"
#include "sistema_arquivos.hpp"

namespace {

using relogio = std::chrono::steady_clock;

struct arquivo {
    std::string caminho;
    zumbrelo::estado_arquivo estado;
    zumbrelo::buffer_bloco dados;
    std::vector<zumbrelo::buffer_bloco> comprimidos;  // one per block
    std::vector<std::uint32_t> crcs;
    std::optional<zumbrelo::entradas_montadas> montada;  // a file of one block, as its worker lays it out
};

// One block of one file, the unit the workers share out.
struct bloco {
    std::size_t arquivo;
    std::size_t indice;
};

void informar(const char* etapa, std::size_t arquivos, std::uint64_t bytes, relogio::time_point inicio)
{
    const double segundos = std::chrono::duration<double>(relogio::now() - inicio).count();
    std::printf("%-12s %10.0f files/s %9.1f MB/s  (%.2f s)\n", etapa, arquivos / segundos, bytes / segundos / 1e6,
                segundos);
}

// Calls `fazer(i, pasta, compressor)` for every i below `quantos` on `threads` threads, which take
// the next i as they finish, each with a folder handle and a compressor of its own.
void em_paralelo(unsigned threads, std::size_t quantos,
                 const std::function<void(std::size_t, zumbrelo::pasta_recente&, zumbrelo::compressor_deflate&)>& fazer)
{
    std::atomic<std::size_t> proximo = 0;
    std::vector<std::thread> grupo;
    for (unsigned t = 0; t < threads; ++t)
        grupo.emplace_back([&] {
            zumbrelo::pasta_recente pasta;
            zumbrelo::compressor_deflate compressor;
            for (std::size_t i; (i = proximo.fetch_add(1, std::memory_order_relaxed)) < quantos;) fazer(i, pasta, compressor);
        });
    for (std::thread& t : grupo) t.join();
}

// Block `b` of `dados` with the dictionary before it, compressed into `saida`; returns its CRC-32.
std::uint32_t comprimir(zumbrelo::compressor_deflate& compressor, std::span<const std::uint8_t> dados, std::size_t b,
                        zumbrelo::buffer_bloco& saida)
{
    const std::size_t inicio = b * zumbrelo::tamanho_bloco;
    const auto pedaco = dados.subspan(inicio, std::min(zumbrelo::tamanho_bloco, dados.size() - inicio));
    const auto dicionario = b == 0 ? dados.first(0) : dados.subspan(inicio - zumbrelo::tamanho_dicionario,
                                                                    zumbrelo::tamanho_dicionario);
    compressor.comprimir_bloco(pedaco, dicionario, inicio + pedaco.size() == dados.size(), saida);
    return static_cast<std::uint32_t>(crc32(0, pedaco.data(), static_cast<uInt>(pedaco.size())));
}

std::size_t blocos_de(std::size_t tamanho)
{
    return tamanho == 0 ? 1 : (tamanho + zumbrelo::tamanho_bloco - 1) / zumbrelo::tamanho_bloco;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned threads = 1;
    std::vector<std::string> posicionais;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::stoi(argv[++i])));
        else
            posicionais.emplace_back(argv[i]);
    }
    if (posicionais.size() != 2) {
        std::cerr << "uso: etapas [--threads N] ORIGEM PASTA\n";
        return 2;
    }
    const std::string& origem = posicionais[0];
    try {
        auto inicio = relogio::now();
        const zumbrelo::coletados coleta = zumbrelo::coletar_arquivos(zumbrelo::sistema_nativo(), origem);
        informar("walk", coleta.arquivos.tamanho(), 0, inicio);
        // The list the stages below read, made outside the walk's time.
        std::vector<arquivo> arquivos;
        for (std::size_t i = 0; i < coleta.arquivos.tamanho(); ++i)
            arquivos.push_back({zumbrelo::juntar_caminho(origem, coleta.arquivos[i].juntado()), {}, {}, {}, {}, {}});

        std::atomic<std::uint64_t> lidos = 0;
        inicio = relogio::now();
        em_paralelo(threads, arquivos.size(), [&](std::size_t i, auto& pasta, auto&) {
            arquivo& a = arquivos[i];
            const auto f = zumbrelo::sistema_nativo().abrir_para_ler(a.caminho, std::nullopt, pasta);
            a.estado = f->estado();
            a.dados.resize(static_cast<std::size_t>(a.estado.tamanho) + 1);
            a.dados.resize(f->ler(a.dados.data(), a.dados.size()));
            lidos += a.dados.size();
        });
        informar("reading", arquivos.size(), lidos, inicio);

        std::vector<bloco> blocos;
        for (std::size_t i = 0; i < arquivos.size(); ++i) {
            const std::size_t n = blocos_de(arquivos[i].dados.size());
            arquivos[i].comprimidos.resize(n);
            arquivos[i].crcs.resize(n);
            for (std::size_t b = 0; b < n; ++b) blocos.push_back({i, b});
        }

        // Each block read again from the file and compressed on the same thread, as a worker
        // does: a file's first block (a small file whole) opened as the run opens it, a later one
        // with the 32 KiB before it read by position.
        inicio = relogio::now();
        em_paralelo(threads, blocos.size(), [&](std::size_t i, auto& pasta, auto& compressor) {
            const auto [n, b] = blocos[i];
            const arquivo& a = arquivos[n];
            const std::size_t inicio_bloco = b * zumbrelo::tamanho_bloco;
            const std::size_t desde = b == 0 ? 0 : inicio_bloco - zumbrelo::tamanho_dicionario;
            const std::size_t ate = std::min(a.dados.size(), inicio_bloco + zumbrelo::tamanho_bloco);
            zumbrelo::buffer_bloco lido(ate - desde + 1);
            if (b == 0) {
                const auto f = zumbrelo::sistema_nativo().abrir_para_ler(a.caminho, std::nullopt, pasta);
                lido.resize(f->ler(lido.data(), lido.size()));
            } else {
                const int fd = open(a.caminho.c_str(), O_RDONLY | O_CLOEXEC);
                const ssize_t n_lidos = fd < 0 ? -1 : pread(fd, lido.data(), lido.size(), static_cast<off_t>(desde));
                if (fd >= 0) close(fd);
                if (n_lidos < 0) throw std::runtime_error("could not read " + a.caminho);
                lido.resize(static_cast<std::size_t>(n_lidos));
            }
            const std::span<const std::uint8_t> janela(lido);
            const auto pedaco = janela.subspan(std::min(janela.size(), inicio_bloco - desde));
            zumbrelo::buffer_bloco saida;
            compressor.comprimir_bloco(pedaco, janela.first(janela.size() - pedaco.size()), ate == a.dados.size(), saida);
            (void)crc32(0, pedaco.data(), static_cast<uInt>(pedaco.size()));
        });
        informar("read+Deflate", arquivos.size(), lidos, inicio);

        inicio = relogio::now();
        em_paralelo(threads, blocos.size(), [&](std::size_t i, auto&, auto& compressor) {
            const auto [n, b] = blocos[i];
            arquivo& a = arquivos[n];
            a.crcs[b] = comprimir(compressor, a.dados, b, a.comprimidos[b]);
            if (a.comprimidos.size() == 1) {
                const std::string nome(zumbrelo::ultimo_nome(a.caminho));
                zumbrelo::montar_entrada(
                    a.montada.emplace(),
                    zumbrelo::descrever_entrada(nome, zumbrelo::flags_do_nome(nome, a.caminho), a.estado, a.caminho),
                    a.crcs[0], a.comprimidos[0], a.dados.size());
            }
        });
        informar("Deflate", arquivos.size(), lidos, inicio);

        inicio = relogio::now();
        const std::string zip = zumbrelo::juntar_caminho(posicionais[1], "etapas.zip");
        {
            const auto posse = zumbrelo::sistema_nativo().tomar_destino(posicionais[1]);
            zumbrelo::escritor_zip escritor(*posse, "etapas.zip");
            for (arquivo& a : arquivos) {
                if (a.montada) {
                    escritor.gravar_entradas(*a.montada);
                    continue;
                }
                const std::string nome(zumbrelo::ultimo_nome(a.caminho));
                escritor.iniciar_entrada(zumbrelo::descrever_entrada(nome, zumbrelo::flags_do_nome(nome, a.caminho),
                                                                    a.estado, a.caminho));
                for (std::size_t b = 0; b < a.comprimidos.size(); ++b) {
                    const std::size_t inicio_bloco = b * zumbrelo::tamanho_bloco;
                    escritor.acrescentar(a.comprimidos[b], a.crcs[b],
                                         std::min(zumbrelo::tamanho_bloco, a.dados.size() - inicio_bloco));
                }
                escritor.concluir_entrada();
            }
            escritor.fechar();
        }
        std::ifstream gravado(zip, std::ios::binary | std::ios::ate);
        informar("writing", arquivos.size(), static_cast<std::uint64_t>(gravado.tellg()), inicio);
        std::remove(zip.c_str());
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
