#pragma once

#include <string>
#include <string_view>

namespace zumbrelo {

// Paths are UTF-8 texts throughout; only the file-system layer turns them into the
// platform's own form.
#ifdef _WIN32
inline constexpr char separador = '\\';
inline constexpr std::string_view separadores = "\\/";
#else
inline constexpr char separador = '/';
inline constexpr std::string_view separadores = "/";
#endif

[[nodiscard]] inline bool termina_em_separador(std::string_view caminho)
{
    return !caminho.empty() && separadores.find(caminho.back()) != std::string_view::npos;
}

// Puts the separator between folder and name unless the folder already ends in one
// (as a drive root does).
[[nodiscard]] inline std::string juntar_caminho(std::string_view pasta, std::string_view nome)
{
    std::string caminho;
    caminho.reserve(pasta.size() + 1 + nome.size());
    caminho += pasta;
    if (!caminho.empty() && !termina_em_separador(caminho)) caminho += separador;
    caminho += nome;
    return caminho;
}

// A path relative to the origin, written with the platform separator, as the name of
// its ZIP entry: the slash is the only separator there.
[[nodiscard]] inline std::string nome_entrada_zip(std::string_view relativo)
{
    std::string nome(relativo);
#ifdef _WIN32
    for (char& c : nome)
        if (c == '\\') c = '/';
#endif
    return nome;
}

}  // namespace zumbrelo
