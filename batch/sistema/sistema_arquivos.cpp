// What the file-system layer does the same way on every platform.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>
#include <vector>
#ifdef __linux__
#include <sched.h>
#endif

#include "caminhos.hpp"
#include "nomes_do_destino.hpp"
#include "plataforma.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {
std::string texto_aleatorio()
{
    // Seeded once from the system per thread: names need only differ, not be secret.
    thread_local std::mt19937_64 gerador(std::random_device{}());
    constexpr std::string_view letras = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string texto(12, ' ');
    for (char& c : texto) c = letras[gerador() % letras.size()];
    return texto;
}

tipo_entrada classificar_entrada_windows(std::uint32_t atributos, std::uint32_t etiqueta,
                                        const std::function<bool()>& alvo_eh_pasta)
{
    constexpr std::uint32_t atributo_pasta = 0x10, atributo_reparse = 0x400;
    constexpr std::uint32_t etiqueta_link = 0xA000000C, etiqueta_juncao = 0xA0000003;
    const bool eh_pasta = atributos & atributo_pasta;
    // The tag means something only on a reparse point.
    const bool eh_link = (atributos & atributo_reparse) && etiqueta == etiqueta_link;
    const bool eh_juncao = (atributos & atributo_reparse) && etiqueta == etiqueta_juncao;
    if (!eh_link && !eh_juncao) return eh_pasta ? tipo_entrada::pasta : tipo_entrada::arquivo;
    // A link or junction counts as a folder when what it leads to is one; else as a file.
    if (!alvo_eh_pasta()) return tipo_entrada::arquivo;
    return eh_link ? tipo_entrada::link_para_pasta : tipo_entrada::juncao;
}

bool arquivo_tem_o_texto(const std::string& caminho, std::string_view texto)
{
    try {
        pasta_recente nenhuma;
        const std::unique_ptr<arquivo_leitura> arquivo = sistema_nativo().abrir_para_ler(caminho, std::nullopt, nenhuma);
        std::string lido(texto.size() + 1, '\0');
        lido.resize(arquivo->ler(reinterpret_cast<unsigned char*>(lido.data()), lido.size()));
        return lido == texto;
    } catch (const erro_lote&) {
        return false;
    }
}

erro_lote erro_pasta_trocada(std::string_view caminho)
{
    return erro_caminho("A pasta do arquivo foi trocada por outra (ou por um link) durante a compactação:", caminho);
}

erro_lote erro_arquivo_alterado(std::string_view caminho)
{
    return erro_caminho("O arquivo foi alterado enquanto era lido:", caminho);
}

erro_lote erro_listagem(std::string_view caminho, std::string_view motivo)
{
    return erro_lote("Não foi possível listar a pasta \"" + std::string(caminho) + "\": " + std::string(motivo));
}

erro_lote erro_marca_desconhecida(std::string_view caminho)
{
    return erro_caminho("Outra compactação está gravando na pasta de destino, ou uma compactação interrompida em outro "
                        "computador ou contêiner deixou nela a marca \"" + std::string(nome_marca) +
                            "\", que este computador não consegue conferir. Se nenhuma compactação estiver gravando "
                            "nessa pasta, apague a marca e rode de novo:",
                        caminho);
}

bool falta_de_descritores(codigo_sistema codigo)
{
    if constexpr (em_windows) return codigo == 4;  // ERROR_TOO_MANY_OPEN_FILES
    return codigo == EMFILE || codigo == ENFILE;
}

erro_lote erro_arquivo_alterado_talvez_so_atributos(std::string_view caminho)
{
    return erro_caminho("O arquivo foi alterado (conteúdo ou atributos) enquanto era lido:", caminho);
}

instante instante_atual()
{
    const auto desde_a_epoca = std::chrono::system_clock::now().time_since_epoch();
    const auto segundos = std::chrono::floor<std::chrono::seconds>(desde_a_epoca);
    return {segundos.count(), static_cast<std::uint32_t>(
                                  std::chrono::duration_cast<std::chrono::nanoseconds>(desde_a_epoca - segundos).count())};
}

bool tempos_recentes(instante modificado, instante alterado, instante antes)
{
    const std::int64_t tique = modificado.nanos == 0 && alterado.nanos == 0 ? 2 : 1;
    // A quarter of a second more, for the file system's clock, which may lag the system's.
    constexpr std::uint32_t folga = 250'000'000, por_segundo = 1'000'000'000;
    const bool vai_um = antes.nanos < folga;
    const instante limite{antes.segundos - tique - (vai_um ? 1 : 0),
                          vai_um ? antes.nanos + por_segundo - folga : antes.nanos - folga};
    // Compared as (seconds, nanoseconds), so that no sum can overflow.
    const auto antes_de = [](instante a, instante b) {
        return a.segundos != b.segundos ? a.segundos < b.segundos : a.nanos < b.nanos;
    };
    return !antes_de(modificado, limite) || !antes_de(alterado, limite);
}

void esperar_que_os_tempos_provem(instante modificado, instante alterado)
{
    const std::int64_t mais_novo = std::max(modificado.segundos, alterado.segundos);
    // Never more than a tick and its margin past a time at most this far ahead.
    constexpr std::int64_t adiante_no_maximo = 3;
    for (instante agora = instante_atual();
         tempos_recentes(modificado, alterado, agora) && mais_novo <= agora.segundos + adiante_no_maximo;
         agora = instante_atual())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool sem_alteracao_propria(instante modificado, instante alterado, alteracao_no_sistema sistema)
{
    if (sistema == alteracao_no_sistema::nenhuma) return true;
    const bool iguais = modificado.segundos == alterado.segundos && modificado.nanos == alterado.nanos;
    return iguais && (modificado.nanos == 0 || sistema == alteracao_no_sistema::talvez_copiada);
}

void soma_lida::somar(const unsigned char* dados, std::size_t tamanho)
{
    tamanho_ += tamanho;
    while (tamanho > 0) {
        const uInt parte = static_cast<uInt>(std::min<std::size_t>(tamanho, 1u << 30));
        crc_ = static_cast<std::uint32_t>(crc32(crc_, dados, parte));
        dados += parte;
        tamanho -= parte;
    }
}

bool soma_lida::mesma_leitura(
    const std::function<std::size_t(std::uint64_t, unsigned char*, std::size_t)>& ler_em) const
{
    // Room for the whole file and the byte past it, up to a quarter of a MiB: most files that
    // are read twice are small, and a large buffer would cost a mapping of its own each time.
    std::vector<unsigned char> bloco(static_cast<std::size_t>(std::min<std::uint64_t>(tamanho_ + 1, 256 * 1024)));
    soma_lida relida;
    // One byte past the length read first, to see that nothing was added.
    while (relida.tamanho_ <= tamanho_) {
        const std::size_t n = ler_em(relida.tamanho_, bloco.data(), bloco.size());
        if (n == 0) break;
        relida.somar(bloco.data(), n);
    }
    return relida.tamanho_ == tamanho_ && relida.crc_ == crc_;
}

erro_lote erro_sistema(operacao feita, std::string_view caminho, codigo_sistema codigo)
{
    static constexpr std::array<std::string_view, static_cast<std::size_t>(operacao::sincronizar) + 1> acoes = {
        "Não foi possível abrir o arquivo",
        "Não foi possível obter o estado do arquivo",
        "Não foi possível ler o arquivo",
        "Não foi possível gravar na pasta de destino",
        "Não foi possível criar o arquivo ZIP",
        "Não foi possível gravar o arquivo ZIP",
        "Não foi possível gravar no disco o arquivo ZIP",
        "Não foi possível fechar o arquivo ZIP",
        "Não foi possível dar o nome final ao arquivo ZIP",
        "Não foi possível gravar no disco a pasta de destino",
    };
    return erro_lote(std::string(erro_caminho(acoes.at(static_cast<std::size_t>(feita)), caminho).what()) + ": " +
                     mensagem_do_sistema(codigo));
}

erro_sem_descritores::erro_sem_descritores(std::string_view caminho, codigo_sistema codigo)
    : erro_lote(std::string(erro_caminho("A compactação chegou ao limite de arquivos abertos ao abrir o arquivo", caminho)
                                .what()) +
                ": " + mensagem_do_sistema(codigo))
{
}

void lancar_erro_sistema(operacao feita, std::string_view caminho, codigo_sistema codigo)
{
    if (feita == operacao::abrir && falta_de_descritores(codigo)) throw erro_sem_descritores(caminho, codigo);
    throw erro_sistema(feita, caminho, codigo);
}

std::optional<identidade_arquivo> identidade_se_conhecida(std::uint64_t dispositivo, std::uint64_t numero,
                                                         std::uint64_t numero_alto)
{
    if (numero == 0 && numero_alto == 0) return std::nullopt;
    return identidade_arquivo{dispositivo, numero, numero_alto};
}

unsigned nucleos_do_processo()
{
#ifdef __linux__
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zumbrelo
