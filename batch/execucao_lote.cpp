#include "execucao_lote.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "caminhos.hpp"
#include "coleta.hpp"
#include "compactacao_paralela.hpp"
#include "escritor_zip.hpp"
#include "numero_limite.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"

namespace zumbrelo {
namespace {

constexpr std::string_view prefixo_zip = "arquivos_compactados_parte_";

bool eh_nome_zip(std::string_view nome)
{
    if (!nome.starts_with(prefixo_zip) || !nome.ends_with(".zip")) return false;
    const std::string_view numero = nome.substr(prefixo_zip.size(), nome.size() - prefixo_zip.size() - 4);
    return !numero.empty() && numero.find_first_not_of("0123456789") == std::string_view::npos;
}

// A part left unfinished by a run that was stopped (killed, or the power cut) is removed before
// the files are gathered: it is never stored, and takes no space once a run has come by.
void remover_partes_abandonadas(const std::string& destino)
{
    // A destination that can't be listed: creating the first part will say why.
    for (const entrada_pasta& e : listar_pasta(destino).entradas) {
        if (e.tipo != tipo_entrada::arquivo || !e.nome.starts_with('.')) continue;
        const std::string_view final = std::string_view(e.nome).substr(1, e.nome.find_last_of('.') - 1);
        if (eh_nome_zip(final) && e.nome == nome_inacabado(final)) remover_se_abandonado(juntar_caminho(destino, e.nome));
    }
}

// What a box after a run adds when folders were left out: how many, the first five with the
// system's reason, and "…" for the rest.
std::string aviso_pastas_nao_lidas(const std::vector<pasta_nao_lida>& nao_lidas)
{
    constexpr std::size_t mostradas = 5;
    if (nao_lidas.empty()) return "";
    std::string texto = "\n\nPastas que não puderam ser lidas: " + std::to_string(nao_lidas.size());
    for (std::size_t i = 0; i < std::min(mostradas, nao_lidas.size()); ++i)
        texto += "\n" + nao_lidas[i].caminho + ": " + nao_lidas[i].motivo;
    if (nao_lidas.size() > mostradas) texto += "\n…";
    return texto;
}

// A run takes and lets go of buffers of a megabyte and more, part after part, on several
// threads. By default glibc hands such memory back to the system as soon as it is free, and
// the next part faults it in again page by page, which among small files costs more than
// reading some of them: it is kept for reuse instead, up to what a run holds at once.
void guardar_memoria_entre_partes()
{
#ifdef __GLIBC__
    static const bool feito = [] {
        return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    }();
    (void)feito;
#endif
}

caixa_mensagem caixa_sucesso(std::uint64_t arquivos_compactados, std::uint64_t zips_criados,
                             const std::vector<pasta_nao_lida>& nao_lidas)
{
    return {nao_lidas.empty() ? tipo_caixa::informacao : tipo_caixa::aviso, "Sucesso",
            "Compactação concluída!\nTotal de arquivos compactados: " + std::to_string(arquivos_compactados) +
                "\nTotal de arquivos ZIP criados: " + std::to_string(zips_criados) + aviso_pastas_nao_lidas(nao_lidas)};
}

}  // namespace

std::string nome_zip(std::uint64_t numero)
{
    return std::string(prefixo_zip) + std::to_string(numero) + ".zip";
}

namespace {

caixa_mensagem executar(const std::string& origem, const std::string& destino, const std::string& texto_limite,
                        unsigned trabalhadores)
{
    if (origem.empty() || destino.empty())
        return {tipo_caixa::aviso, "Aviso", "Selecione as pastas de origem e destino primeiro."};

    const std::optional<std::uint64_t> limite_por_zip = interpretar_limite(texto_limite);
    if (!limite_por_zip)
        return {tipo_caixa::erro, "Erro", "Informe um número válido maior que zero para o limite por ZIP."};

    try {
        guardar_memoria_entre_partes();
        remover_partes_abandonadas(destino);
        const coletados coleta = coletar_arquivos(origem);
        const lista_caminhos& arquivos_encontrados = coleta.arquivos;
        const std::uint64_t total_arquivos = arquivos_encontrados.tamanho();
        if (total_arquivos == 0)
            return {tipo_caixa::informacao, "Aviso",
                    "Nenhum arquivo encontrado na pasta de origem." + aviso_pastas_nao_lidas(coleta.nao_lidas)};

        compactacao_paralela compactacao(trabalhadores > 0 ? trabalhadores : trabalhadores_padrao());
        std::uint64_t num_zip = 1;
        std::uint64_t arquivos_compactados = 0;
        for (std::uint64_t inicio = 0; inicio < total_arquivos;) {
            const std::uint64_t fim = inicio + std::min(*limite_por_zip, total_arquivos - inicio);
            escritor_zip zip(juntar_caminho(destino, nome_zip(num_zip)));
            arquivos_compactados += compactacao.guardar(zip, fim - inicio, [&](std::uint64_t i) {
                const std::string_view caminho_relativo = arquivos_encontrados[inicio + i];
                return arquivo_lote{juntar_caminho(origem, caminho_relativo), nome_entrada_zip(caminho_relativo)};
            });
            zip.fechar();
            ++num_zip;
            inicio = fim;
        }
        // Only what is on the disk counts as done.
        sincronizar_pasta(destino);
        return caixa_sucesso(arquivos_compactados, num_zip - 1, coleta.nao_lidas);
    } catch (const std::exception& falha) {
        return {tipo_caixa::erro, "Erro", std::string("Ocorreu um erro durante a compactação:\n") + falha.what()};
    }
}

}  // namespace

caixa_mensagem executar_lote(const std::string& origem, const std::string& destino, const std::string& texto_limite,
                             unsigned trabalhadores)
{
    // Paths in the text may hold names that are no UTF-8.
    caixa_mensagem caixa = executar(origem, destino, texto_limite, trabalhadores);
    caixa.texto = texto_exibivel(caixa.texto);
    return caixa;
}

}  // namespace zumbrelo
