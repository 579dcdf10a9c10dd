#include "nomes_do_destino.hpp"

#include <charconv>

namespace zumbrelo {
namespace {

constexpr std::string_view prefixo_zip = "arquivos_compactados_parte_";
constexpr std::string_view sufixo_zip = ".zip";
constexpr std::string_view prefixo_inacabado = ".arquivos_compactados_parte_";
constexpr std::string_view sufixo_inacabado = ".parcial";

}  // namespace

std::string nome_zip(std::uint64_t numero)
{
    return std::string(prefixo_zip) + std::to_string(numero) + std::string(sufixo_zip);
}

std::optional<std::uint64_t> numero_da_parte(std::string_view nome)
{
    if (nome.size() <= prefixo_zip.size() + sufixo_zip.size() || !nome.starts_with(prefixo_zip) ||
        !nome.ends_with(sufixo_zip))
        return std::nullopt;
    const std::string_view digitos = nome.substr(prefixo_zip.size(), nome.size() - prefixo_zip.size() - sufixo_zip.size());
    std::uint64_t numero = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), numero);
    // nome_zip writes no leading zero, so "..._parte_01.zip" is no part's name.
    if (erro != std::errc() || fim != digitos.data() + digitos.size() || digitos.front() == '0') return std::nullopt;
    return numero;
}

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

std::string nome_marca_inacabada(std::string_view unico) { return std::string(nome_marca) + "." + std::string(unico); }

std::string nome_troca_da_marca(std::uint64_t numero)
{
    return std::string(nome_marca) + "." + std::to_string(numero) + ".troca";
}

bool eh_companheira_da_marca(std::string_view nome)
{
    return nome.starts_with(nome_marca) && nome.size() > nome_marca.size() && nome[nome_marca.size()] == '.';
}

}  // namespace zumbrelo
