// etapas LISTA PASTA
//
// The three rates a run is made of, each on one thread, over the files named in LISTA (one
// path a line, in the run's order), so that one can tell at how many cores each would become
// the ceiling:
//   reading     open, status, read and close of each file, as a worker does
//   Deflate     level 6 in the run's block form, with each block's CRC-32, on one core
//   writing     the archive writer fed with the entries already compressed: headers, data,
//               central directory, the flush to the disk and the rename, into PASTA
// Each line gives files/s and MB/s (of the input for the first two, of the archive for the
// last).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
#include <zlib.h>

#include "caminhos.hpp"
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
};

void informar(const char* etapa, std::size_t arquivos, std::uint64_t bytes, relogio::time_point inicio)
{
    const double segundos = std::chrono::duration<double>(relogio::now() - inicio).count();
    std::printf("%-8s %10.0f files/s %9.1f MB/s  (%.2f s)\n", etapa, arquivos / segundos, bytes / segundos / 1e6,
                segundos);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "uso: etapas LISTA PASTA\n";
        return 2;
    }
    std::vector<arquivo> arquivos;
    {
        std::ifstream lista(argv[1]);
        for (std::string caminho; std::getline(lista, caminho);) arquivos.push_back({caminho, {}, {}, {}, {}});
    }
    try {
        std::uint64_t lidos = 0;
        auto inicio = relogio::now();
        zumbrelo::pasta_recente pasta;
        for (arquivo& a : arquivos) {
            const auto f = zumbrelo::sistema_nativo().abrir_para_ler(a.caminho, std::nullopt, pasta);
            a.estado = f->estado();
            a.dados.resize(static_cast<std::size_t>(a.estado.tamanho) + 1);
            a.dados.resize(f->ler(a.dados.data(), a.dados.size()));
            lidos += a.dados.size();
        }
        informar("reading", arquivos.size(), lidos, inicio);

        inicio = relogio::now();
        zumbrelo::compressor_deflate compressor;
        for (arquivo& a : arquivos) {
            const std::span<const std::uint8_t> dados(a.dados);
            for (std::size_t i = 0;; i += zumbrelo::tamanho_bloco) {
                const auto bloco = dados.subspan(i, std::min(zumbrelo::tamanho_bloco, dados.size() - i));
                const bool final = i + bloco.size() == dados.size();
                const auto dicionario = i == 0 ? dados.first(0) : dados.subspan(i - zumbrelo::tamanho_dicionario,
                                                                                 zumbrelo::tamanho_dicionario);
                a.crcs.push_back(static_cast<std::uint32_t>(crc32(0, bloco.data(), static_cast<uInt>(bloco.size()))));
                compressor.comprimir_bloco(bloco, dicionario, final, a.comprimidos.emplace_back());
                if (final) break;
            }
        }
        informar("Deflate", arquivos.size(), lidos, inicio);

        inicio = relogio::now();
        const std::string zip = zumbrelo::juntar_caminho(argv[2], "etapas.zip");
        {
            const auto posse = zumbrelo::sistema_nativo().tomar_destino(argv[2]);
            zumbrelo::escritor_zip escritor(*posse, "etapas.zip");
            for (arquivo& a : arquivos) {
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
