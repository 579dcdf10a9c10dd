#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "plataforma.hpp"

namespace zumbrelo {

// The rules of path texts, for the run and the front ends alike. Paths are UTF-8 texts
// throughout; only the file-system layer turns them into the platform's own form. The Windows
// rules are plain functions on text, so that they are tested on every platform.
inline constexpr char separador = em_windows ? '\\' : '/';
inline constexpr std::string_view separadores = em_windows ? "\\/" : "/";

[[nodiscard]] inline bool termina_em_separador(std::string_view caminho)
{
    return !caminho.empty() && separadores.find(caminho.back()) != std::string_view::npos;
}

// How long juntar_caminho(pasta, nome) is, and the same path written at `destino`, which has
// room for it; returns where it ends.
[[nodiscard]] inline std::size_t tamanho_juntado(std::string_view pasta, std::string_view nome)
{
    return pasta.size() + (!pasta.empty() && !termina_em_separador(pasta)) + nome.size();
}
inline char* escrever_juntado(char* destino, std::string_view pasta, std::string_view nome)
{
    destino = std::copy(pasta.begin(), pasta.end(), destino);
    if (!pasta.empty() && !termina_em_separador(pasta)) *destino++ = separador;
    return std::copy(nome.begin(), nome.end(), destino);
}

// Puts the separator between folder and name unless the folder already ends in one
// (as a drive root does).
[[nodiscard]] inline std::string juntar_caminho(std::string_view pasta, std::string_view nome)
{
    std::string caminho(tamanho_juntado(pasta, nome), '\0');
    escrever_juntado(caminho.data(), pasta, nome);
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
[[nodiscard]] inline std::string nome_entrada_zip(std::string relativo)
{
    if constexpr (em_windows)
        for (char& c : relativo)
            if (c == '\\') c = '/';
    return relativo;
}

enum class estilo_caminho { posix, windows };

inline constexpr estilo_caminho estilo_nativo = em_windows ? estilo_caminho::windows : estilo_caminho::posix;

// How many leading characters of a Windows path are its root's name: "C:", "\\servidor\share",
// or, in the device namespace ("\\.\", "\\?\"), its first component; 0 for none.
[[nodiscard]] std::size_t tamanho_raiz_windows(std::string_view caminho);

// The text after the path's last separator: "" for a root or a path ending in a separator.
// In the Windows style both "\" and "/" separate, and the root is set aside first, so that a
// drive or a share alone also gives "".
[[nodiscard]] std::string ultimo_componente(std::string_view caminho, estilo_caminho estilo = estilo_nativo);

// The \\?\ form of a Windows path (WTF-8 text), through which Windows takes every name as
// spelled: it neither trims trailing dots and blanks nor reads "aux", "CON" or "nul.txt" as
// devices, and the 260-character limit is gone.
//
// Only the path's own structure is resolved, once, as Windows would for the user's text:
// both separators become '\', empty and "." components go, ".." takes off the one before it
// (never the root), and the root is "X:", "UNC\server\share" or, after "\\.\", its first
// component. Every other component is kept exactly as spelled, so a name that a listing
// returned and that was joined to a folder path reaches the file system unchanged (a listed
// name never holds a separator and is never "." or "..").
//
// A path already in the \\?\ form is returned as it is. A relative path starts from
// `ancora(prefixo)`: the current folder for "", the current folder of drive X for "X:", the
// current drive's root for "\"; when that is not an absolute path the text is returned as it is.
[[nodiscard]] std::string forma_longa(std::string_view caminho,
                                      const std::function<std::string(std::string_view prefixo)>& ancora);

}  // namespace zumbrelo
