// What the file-system layer does the same way on every platform.
#include <random>

#include "caminhos.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {
namespace {
constexpr std::string_view prefixo_inacabado = ".arquivos_compactados_parte_";
constexpr std::string_view sufixo_inacabado = ".parcial";
}  // namespace

std::string nome_inacabado(std::string_view nome, std::string_view unico)
{
    std::string inacabado = ".";
    inacabado += nome;
    inacabado += '.';
    inacabado += unico;
    inacabado += sufixo_inacabado;
    return inacabado;
}

bool eh_nome_inacabado(std::string_view nome)
{
    return nome.size() > prefixo_inacabado.size() + sufixo_inacabado.size() && nome.starts_with(prefixo_inacabado) &&
           nome.ends_with(sufixo_inacabado);
}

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

bool posse_destino::eh_marca(const std::string& pasta, std::string_view nome) const
{
    if (nome != nome_marca) return false;
    try {
        pasta_recente nenhuma;
        arquivo_leitura marca(juntar_caminho(pasta, nome), nenhuma);
        std::string lido(conteudo_marca_.size() + 1, '\0');
        lido.resize(marca.ler(reinterpret_cast<unsigned char*>(lido.data()), lido.size()));
        return lido == conteudo_marca_;
    } catch (const erro_lote&) {
        return false;  // then it is a file like any other, and storing it will say what is wrong
    }
}

std::optional<identidade_arquivo> identidade_se_conhecida(std::uint64_t dispositivo, std::uint64_t numero,
                                                         std::uint64_t numero_alto)
{
    if (numero == 0 && numero_alto == 0) return std::nullopt;
    return identidade_arquivo{dispositivo, numero, numero_alto};
}

void arquivo_escrita::escrever(const unsigned char* dados, std::size_t tamanho)
{
    escrever_em(fim_, dados, tamanho);
    fim_ += tamanho;
    iniciar_gravacao();
}

}  // namespace zumbrelo
