/*
 * Finds a path's last name by scanning back from its end to the nearest separator, working on the
 * text alone. For Windows paths, tamanho_unidade first measures the drive or share to cut off.
 */
#include "ultimo_componente.hpp"

namespace zumbrelo {
namespace {

bool eh_separador(char c, estilo_caminho estilo)
{
    return c == '/' || (estilo == estilo_caminho::windows && c == '\\');
}

// How many leading characters form the drive of a Windows path: "C:" or "\\servidor\share".
std::size_t tamanho_unidade(std::string_view caminho)
{
    const auto sep = [](char c) { return c == '/' || c == '\\'; };
    if (caminho.size() >= 2 && caminho[1] == ':') return 2;
    if (caminho.size() < 3 || !sep(caminho[0]) || !sep(caminho[1]) || sep(caminho[2])) return 0;
    std::size_t fim_servidor = 2;
    while (fim_servidor < caminho.size() && !sep(caminho[fim_servidor])) ++fim_servidor;
    if (fim_servidor + 1 >= caminho.size() || sep(caminho[fim_servidor + 1])) return 0;  // no share name
    std::size_t fim_share = fim_servidor + 1;
    while (fim_share < caminho.size() && !sep(caminho[fim_share])) ++fim_share;
    return fim_share;
}

}  // namespace

std::string ultimo_componente(std::string_view caminho, estilo_caminho estilo)
{
    // Without this cut "C:foto" would come back whole instead of as "foto", and "\\srv\dados"
    // would give "dados"; its share spans all 11 characters, so nothing is left to scan.
    if (estilo == estilo_caminho::windows) caminho.remove_prefix(tamanho_unidade(caminho));
    std::size_t inicio = caminho.size();
    while (inicio > 0 && !eh_separador(caminho[inicio - 1], estilo)) --inicio;
    return std::string(caminho.substr(inicio));
}

}  // namespace zumbrelo
