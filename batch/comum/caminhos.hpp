#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plataforma.hpp"

namespace zumbrelo {

// Paths are UTF-8 texts throughout; only the file-system layer turns them into the
// platform's own form.
inline constexpr char separador = em_windows ? '\\' : '/';
inline constexpr std::string_view separadores = em_windows ? "\\/" : "/";

[[nodiscard]] inline bool termina_em_separador(std::string_view caminho)
{
    return !caminho.empty() && separadores.find(caminho.back()) != std::string_view::npos;
}

// How long juntar_caminho(pasta, nome) is, and the same path appended to `saida`.
[[nodiscard]] inline std::size_t tamanho_juntado(std::string_view pasta, std::string_view nome)
{
    return pasta.size() + (!pasta.empty() && !termina_em_separador(pasta)) + nome.size();
}
inline void acrescentar_juntado(std::string& saida, std::string_view pasta, std::string_view nome)
{
    saida += pasta;
    if (!pasta.empty() && !termina_em_separador(pasta)) saida += separador;
    saida += nome;
}

// Puts the separator between folder and name unless the folder already ends in one
// (as a drive root does).
[[nodiscard]] inline std::string juntar_caminho(std::string_view pasta, std::string_view nome)
{
    std::string caminho;
    caminho.reserve(tamanho_juntado(pasta, nome));
    acrescentar_juntado(caminho, pasta, nome);
    return caminho;
}

// The text after the last separator.
[[nodiscard]] inline std::string_view ultimo_nome(std::string_view caminho)
{
    const std::size_t separador_final = caminho.find_last_of(separadores);
    return separador_final == std::string_view::npos ? caminho : caminho.substr(separador_final + 1);
}

// The path of `nome` in the folder of `caminho`.
[[nodiscard]] inline std::string com_ultimo_nome(std::string_view caminho, std::string_view nome)
{
    std::string resultado(caminho.substr(0, caminho.size() - ultimo_nome(caminho).size()));
    resultado += nome;
    return resultado;
}

// A path relative to the origin, written with the platform separator, as the name of
// its ZIP entry: the slash is the only separator there.
[[nodiscard]] inline std::string nome_entrada_zip(std::string_view relativo)
{
    std::string nome(relativo);
    if constexpr (em_windows)
        for (char& c : nome)
            if (c == '\\') c = '/';
    return nome;
}

}  // namespace zumbrelo
