#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "caminhos.hpp"
#include "erro_lote.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {
namespace {

struct politica_pasta {
    using tipo = DIR*;
    static tipo vazia() { return nullptr; }
    static bool fechar(tipo d) { return closedir(d) == 0; }
};

tipo_entrada classificar(const std::string& pasta, const dirent& entrada)
{
    if (entrada.d_type == DT_DIR) return tipo_entrada::pasta;
    if (entrada.d_type != DT_LNK && entrada.d_type != DT_UNKNOWN) return tipo_entrada::arquivo;

    const std::string caminho = juntar_caminho(pasta, entrada.d_name);
    struct stat st;
    bool eh_link = entrada.d_type == DT_LNK;
    if (!eh_link) {
        if (lstat(caminho.c_str(), &st) != 0) return tipo_entrada::arquivo;
        if (S_ISDIR(st.st_mode)) return tipo_entrada::pasta;
        eh_link = S_ISLNK(st.st_mode);
        if (!eh_link) return tipo_entrada::arquivo;
    }
    // A link counts as a folder when its target is one; a dangling link is a file.
    return stat(caminho.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? tipo_entrada::link_para_pasta
                                                                   : tipo_entrada::arquivo;
}

}  // namespace

std::optional<std::vector<entrada_pasta>> listar_pasta(const std::string& caminho)
{
    const alca<politica_pasta> dir(opendir(caminho.c_str()));
    if (!dir.valida()) return std::nullopt;

    std::vector<entrada_pasta> entradas;
    for (;;) {
        errno = 0;
        const dirent* entrada = readdir(dir.get());
        if (entrada == nullptr) {
            if (errno != 0) return std::nullopt;
            return entradas;
        }
        const std::string_view nome = entrada->d_name;
        if (nome == "." || nome == "..") continue;
        entradas.push_back({std::string(nome), classificar(caminho, *entrada)});
    }
}

std::optional<identidade_arquivo> identidade_pasta(const std::string& caminho)
{
    struct stat st;
    if (stat(caminho.c_str(), &st) != 0) return std::nullopt;
    return identidade_arquivo{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool politica_arquivo::fechar(int fd) { return close(fd) == 0; }

arquivo_leitura::arquivo_leitura(std::string caminho)
    // Non-blocking, so that opening a FIFO returns at once and is then refused below.
    : caminho_(std::move(caminho)), alca_(open(caminho_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
    if (!alca_.valida()) throw erro_sistema("Não foi possível abrir o arquivo", caminho_, errno);

    struct stat st;
    if (fstat(alca_.get(), &st) != 0) throw erro_sistema("Não foi possível obter o estado do arquivo", caminho_, errno);
    if (!S_ISREG(st.st_mode))
        throw erro_caminho("Não é um arquivo comum (pasta, FIFO, dispositivo ou socket):", caminho_);
    estado_.tamanho = static_cast<std::uint64_t>(st.st_size);
    estado_.modificado_em = st.st_mtim.tv_sec;
    estado_.modo = st.st_mode;
    estado_.identidade = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::size_t arquivo_leitura::ler(unsigned char* destino, std::size_t tamanho)
{
    std::size_t lidos = 0;
    while (lidos < tamanho) {
        const ssize_t n = read(alca_.get(), destino + lidos, tamanho - lidos);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw erro_sistema("Não foi possível ler o arquivo", caminho_, errno);
        }
        if (n == 0) break;
        lidos += static_cast<std::size_t>(n);
    }
    return lidos;
}

arquivo_escrita::arquivo_escrita(std::string caminho)
    : caminho_(std::move(caminho)), alca_(open(caminho_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
{
    if (!alca_.valida()) throw erro_sistema("Não foi possível criar o arquivo ZIP", caminho_, errno);
}

identidade_arquivo arquivo_escrita::identidade() const
{
    struct stat st;
    if (fstat(alca_.get(), &st) != 0) throw erro_sistema("Não foi possível obter o estado do arquivo ZIP", caminho_, errno);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void arquivo_escrita::escrever(const unsigned char* dados, std::size_t tamanho)
{
    escrever_em(fim_, dados, tamanho);
    fim_ += tamanho;
}

void arquivo_escrita::escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho)
{
    while (tamanho > 0) {
        const ssize_t n = pwrite(alca_.get(), dados, tamanho, static_cast<off_t>(posicao));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw erro_sistema("Não foi possível gravar o arquivo ZIP", caminho_, errno);
        }
        dados += n;
        posicao += static_cast<std::uint64_t>(n);
        tamanho -= static_cast<std::size_t>(n);
    }
}

void arquivo_escrita::truncar(std::uint64_t tamanho)
{
    if (ftruncate(alca_.get(), static_cast<off_t>(tamanho)) != 0)
        throw erro_sistema("Não foi possível gravar o arquivo ZIP", caminho_, errno);
    fim_ = tamanho;
}

void arquivo_escrita::fechar()
{
    if (!alca_.fechar()) throw erro_sistema("Não foi possível fechar o arquivo ZIP", caminho_, errno);
}

std::optional<data_hora> hora_local(std::int64_t segundos)
{
    const auto t = static_cast<std::time_t>(segundos);
    std::tm tm;
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return data_hora{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace zumbrelo
