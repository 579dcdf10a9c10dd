#include "capacidades_da_pasta.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "pasta_temporaria.hpp"

namespace zumbrelo::teste {

namespace fs = std::filesystem;

namespace {

std::string motivo(const char* o_que, int erro) { return std::string(o_que) + ": " + std::strerror(erro); }

// A probe file of the test's own, removed on every path.
class arquivo_de_prova {
public:
    explicit arquivo_de_prova(const fs::path& pasta) : caminho_(pasta / ".prova_de_capacidade")
    {
        escrever_arquivo(caminho_, "");
    }
    ~arquivo_de_prova()
    {
        std::error_code ignorado;
        fs::remove(caminho_, ignorado);
    }
    arquivo_de_prova(const arquivo_de_prova&) = delete;
    arquivo_de_prova& operator=(const arquivo_de_prova&) = delete;

    [[nodiscard]] const fs::path& caminho() const { return caminho_; }

private:
    fs::path caminho_;
};

}  // namespace

std::string sem_lease(const fs::path& pasta)
{
    const arquivo_de_prova prova(pasta);
    const int fd = open(prova.caminho().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return motivo("open", errno);
    std::string porque;
    if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
        porque = motivo("this file system takes no write lease (F_SETLEASE)", errno);
    else
        fcntl(fd, F_SETLEASE, F_UNLCK);
    close(fd);
    return porque;
}

std::string sem_arquivos_esparsos(const fs::path& pasta)
{
    const arquivo_de_prova prova(pasta);
    constexpr std::uintmax_t tamanho = 64 << 20;
    fs::resize_file(prova.caminho(), tamanho);
    struct stat estado {};
    if (stat(prova.caminho().c_str(), &estado) != 0) return motivo("stat", errno);
    // st_blocks counts 512-byte units, whatever the file system's block size.
    if (static_cast<std::uintmax_t>(estado.st_blocks) * 512 >= tamanho / 2)
        return "this file system gives a file's holes room on the disk: a sparse file of gigabytes would be written whole";
    return {};
}

bool mudar_so_o_tempo_de_alteracao(const fs::path& arquivo)
{
    struct stat antes {};
    if (stat(arquivo.c_str(), &antes) != 0) return false;
    // A tick is 1 to 10 ms (HZ from 1000 to 100); a second is many ticks on any kernel.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do {
        struct stat depois {};
        if (chmod(arquivo.c_str(), antes.st_mode & 07777) != 0 || stat(arquivo.c_str(), &depois) != 0) return false;
        if (depois.st_ctim.tv_sec != antes.st_ctim.tv_sec || depois.st_ctim.tv_nsec != antes.st_ctim.tv_nsec)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < limite);
    return false;
}

}  // namespace zumbrelo::teste
