#include "caminhos.hpp"

#include <vector>

namespace zumbrelo {
namespace {

bool eh_separador(char c) { return c == '\\' || c == '/'; }

bool eh_letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::string_view> componentes(std::string_view caminho)
{
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= caminho.size(); ++i) {
        if (i < caminho.size() && !eh_separador(caminho[i])) continue;
        if (i > inicio) partes.push_back(caminho.substr(inicio, i - inicio));
        inicio = i + 1;
    }
    return partes;
}

// "\\?\" + root + the components after `primeiro`, resolved.
std::string montar(std::string raiz, const std::vector<std::string_view>& partes, std::size_t primeiro)
{
    std::vector<std::string_view> resolvidas;
    for (std::size_t i = primeiro; i < partes.size(); ++i) {
        if (partes[i] == ".") continue;
        if (partes[i] == "..") {
            if (!resolvidas.empty()) resolvidas.pop_back();
            continue;
        }
        resolvidas.push_back(partes[i]);
    }
    std::string longo = "\\\\?\\" + std::move(raiz) + '\\';  // the root folder itself ends in '\'
    for (std::size_t i = 0; i < resolvidas.size(); ++i) {
        if (i > 0) longo += '\\';
        longo += resolvidas[i];
    }
    return longo;
}

// A share or a device by its two leading separators, or a drive's root folder.
bool eh_absoluto(std::string_view c)
{
    return (c.size() >= 2 && eh_separador(c[0]) && eh_separador(c[1])) ||
           (tamanho_raiz_windows(c) == 2 && c.size() >= 3 && eh_separador(c[2]));
}

std::size_t fim_do_componente(std::string_view c, std::size_t inicio)
{
    while (inicio < c.size() && !eh_separador(c[inicio])) ++inicio;
    return inicio;
}

}  // namespace

std::size_t tamanho_raiz_windows(std::string_view c)
{
    if (c.size() >= 2 && eh_letra(c[0]) && c[1] == ':') return 2;
    if (c.size() < 3 || !eh_separador(c[0]) || !eh_separador(c[1]) || eh_separador(c[2])) return 0;
    // "\\.\X:" and "\\?\X:" name a device by their first component, as a share's two do.
    const std::size_t fim_servidor = fim_do_componente(c, 2);
    if (fim_servidor + 1 >= c.size() || eh_separador(c[fim_servidor + 1])) return 0;  // no share name
    return fim_do_componente(c, fim_servidor + 1);
}

std::string ultimo_componente(std::string_view caminho, estilo_caminho estilo)
{
    const bool windows = estilo == estilo_caminho::windows;
    if (windows) caminho.remove_prefix(tamanho_raiz_windows(caminho));
    std::size_t inicio = caminho.size();
    while (inicio > 0 && caminho[inicio - 1] != '/' && !(windows && caminho[inicio - 1] == '\\')) --inicio;
    return std::string(caminho.substr(inicio));
}

std::string forma_longa(std::string_view caminho, const std::function<std::string(std::string_view)>& ancora)
{
    if (caminho.substr(0, 4) == "\\\\?\\") return std::string(caminho);

    if (!eh_absoluto(caminho)) {
        // "X:nome", "\nome" or "nome": joined to where Windows would start it from.
        const bool de_unidade = caminho.size() >= 2 && eh_letra(caminho[0]) && caminho[1] == ':';
        const std::string_view prefixo = de_unidade ? caminho.substr(0, 2)
                                         : !caminho.empty() && eh_separador(caminho[0]) ? std::string_view("\\")
                                                                                        : std::string_view();
        const std::string base = ancora(prefixo);
        if (!eh_absoluto(base)) return std::string(caminho);
        return forma_longa(base + '\\' + std::string(caminho.substr(prefixo.size())), ancora);
    }

    const std::vector<std::string_view> partes = componentes(caminho);
    if (eh_letra(caminho[0])) return montar(std::string(partes[0]), partes, 1);
    // "\\.\X:\…", "\\?\" spelled with slashes: the device namespace, rooted at its first component.
    if (caminho.size() >= 4 && (caminho[2] == '.' || caminho[2] == '?') && eh_separador(caminho[3]) &&
        !partes.empty() && partes[0].size() == 1) {
        if (partes.size() < 2) return std::string(caminho);
        return montar(std::string(partes[1]), partes, 2);
    }
    // "\\server\share\…"
    std::string raiz = "UNC";
    for (std::size_t i = 0; i < 2 && i < partes.size(); ++i) raiz += '\\' + std::string(partes[i]);
    return montar(std::move(raiz), partes, std::min<std::size_t>(2, partes.size()));
}

}  // namespace zumbrelo
