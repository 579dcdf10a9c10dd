#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zumbrelo::teste {

// A fresh folder under the system's temp folder, removed with everything in it at the end.
class pasta_temporaria {
public:
    pasta_temporaria();
    ~pasta_temporaria();
    pasta_temporaria(const pasta_temporaria&) = delete;
    pasta_temporaria& operator=(const pasta_temporaria&) = delete;

    [[nodiscard]] const std::filesystem::path& caminho() const { return caminho_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view relativo) const { return caminho_ / relativo; }

private:
    std::filesystem::path caminho_;
};

// A path as the run takes it: UTF-8 text (WTF-8 on Windows).
[[nodiscard]] std::string caminho_texto(const std::filesystem::path& caminho);

// Writes `conteudo` to `caminho`, creating the folders above it.
void escrever_arquivo(const std::filesystem::path& caminho, std::string_view conteudo);

[[nodiscard]] std::string ler_arquivo(const std::filesystem::path& caminho);

// Every file and folder below `pasta`, by its path relative to it, with each file's content:
// to tell that nothing there changed.
[[nodiscard]] std::map<std::string, std::string> fotografia(const std::filesystem::path& pasta);

// The names in a folder, sorted.
[[nodiscard]] std::vector<std::string> nomes_em(const std::filesystem::path& pasta);

// How many parts wait aside in `pasta`, under their temporary names.
[[nodiscard]] std::size_t partes_ao_lado(const std::filesystem::path& pasta);

// Contents for test files: bytes that don't compress, and lines of text that do.
[[nodiscard]] std::string aleatorio(std::size_t tamanho, unsigned semente);
[[nodiscard]] std::string texto(std::size_t tamanho);

#ifndef _WIN32
// Sets the file's modification time to a local calendar time.
void definir_modificacao(const std::filesystem::path& caminho, int ano, int mes, int dia, int hora, int minuto,
                         int segundo);
#endif

}  // namespace zumbrelo::teste
