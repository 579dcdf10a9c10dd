#include "pasta_temporaria.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "nomes_do_destino.hpp"
#include "plataforma.hpp"
#include "utf8.hpp"

namespace zumbrelo::teste {

pasta_temporaria::pasta_temporaria()
{
    std::random_device semente;
    std::mt19937_64 gerador(semente());
    for (;;) {
        caminho_ = std::filesystem::temp_directory_path() / ("zumbrelo-teste-" + std::to_string(gerador()));
        if (std::filesystem::create_directory(caminho_)) return;
    }
}

pasta_temporaria::~pasta_temporaria()
{
    std::error_code ignorado;
    // Tests may leave folders without permissions behind; give them back first.
    for (auto it = std::filesystem::recursive_directory_iterator(caminho_, ignorado);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignorado))
        if (it->is_directory(ignorado) && !it->is_symlink(ignorado))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignorado);
    std::filesystem::remove_all(caminho_, ignorado);
}

std::string caminho_texto(const std::filesystem::path& caminho)
{
    if constexpr (em_windows) {
        const std::wstring largo = caminho.wstring();
        return wtf8_de_utf16(std::u16string(largo.begin(), largo.end()));
    }
    return caminho.string();
}

void escrever_arquivo(const std::filesystem::path& caminho, std::string_view conteudo)
{
    std::filesystem::create_directories(caminho.parent_path());
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (!saida) throw std::runtime_error("could not write " + caminho.string());
}

std::string ler_arquivo(const std::filesystem::path& caminho)
{
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) throw std::runtime_error("could not read " + caminho.string());
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> fotografia(const std::filesystem::path& pasta)
{
    std::map<std::string, std::string> conteudo;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
        conteudo[std::filesystem::relative(e.path(), pasta).generic_string()] =
            e.is_regular_file() ? ler_arquivo(e.path()) : "<pasta>";
    return conteudo;
}

std::vector<std::string> nomes_em(const std::filesystem::path& pasta)
{
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

std::size_t partes_ao_lado(const std::filesystem::path& pasta)
{
    const std::vector<std::string> nomes = nomes_em(pasta);
    return static_cast<std::size_t>(std::count_if(nomes.begin(), nomes.end(), [](const std::string& n) { return eh_nome_inacabado(n); }));
}

std::string aleatorio(std::size_t tamanho, unsigned semente)
{
    std::mt19937 gerador(semente);
    std::string s(tamanho, '\0');
    for (char& c : s) c = static_cast<char>(gerador());
    return s;
}

std::string texto(std::size_t tamanho)
{
    std::string s;
    for (int i = 0; s.size() < tamanho; ++i) s += "linha " + std::to_string(i) + " de um arquivo de texto\n";
    s.resize(tamanho);
    return s;
}

#ifndef _WIN32
void definir_modificacao(const std::filesystem::path& caminho, int ano, int mes, int dia, int hora, int minuto,
                         int segundo)
{
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;
    const timespec tempos[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    if (utimensat(AT_FDCWD, caminho.c_str(), tempos, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::system_error(errno, std::generic_category(), "utimensat " + caminho.string());
}

#endif

}  // namespace zumbrelo::teste
