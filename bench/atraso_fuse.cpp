// A latency-bound device for bench/frio: a read-only FUSE view of a folder in which every
// request (a lookup, a status, an open, a listing, a read) waits a round trip before it is
// answered, as on a share or a cloud disk. Requests are served on many threads at once, so that
// what is asked together waits together, as a server's would.
//
//     atraso-fuse PASTA MONTAGEM MICROSSEGUNDOS [fuse options]
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string raiz;
std::chrono::microseconds atraso{0};

std::string real(const char* caminho)
{
    std::this_thread::sleep_for(atraso);
    return raiz + caminho;
}

int status(const char* caminho, struct stat* st, fuse_file_info*)
{
    return lstat(real(caminho).c_str(), st) == 0 ? 0 : -errno;
}

int listar(const char* caminho, void* buffer, fuse_fill_dir_t preencher, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* pasta = opendir(real(caminho).c_str());
    if (pasta == nullptr) return -errno;
    while (const dirent* e = readdir(pasta)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (preencher(buffer, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    closedir(pasta);
    return 0;
}

int abrir(const char* caminho, fuse_file_info* info)
{
    const int f = open(real(caminho).c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return -errno;
    info->fh = static_cast<std::uint64_t>(f);
    return 0;
}

int ler(const char*, char* buffer, std::size_t tamanho, off_t posicao, fuse_file_info* info)
{
    std::this_thread::sleep_for(atraso);
    const ssize_t n = pread(static_cast<int>(info->fh), buffer, tamanho, posicao);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fechar(const char*, fuse_file_info* info)
{
    close(static_cast<int>(info->fh));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: atraso-fuse FOLDER MOUNTPOINT MICROSECONDS [fuse options]\n");
        return 2;
    }
    raiz = argv[1];
    atraso = std::chrono::microseconds(std::atoll(argv[3]));
    std::vector<char*> argumentos = {argv[0], argv[2], const_cast<char*>("-o"), const_cast<char*>("ro")};
    for (int i = 4; i < argc; ++i) argumentos.push_back(argv[i]);
    fuse_operations operacoes{};
    operacoes.getattr = status;
    operacoes.readdir = listar;
    operacoes.open = abrir;
    operacoes.read = ler;
    operacoes.release = fechar;
    return fuse_main(static_cast<int>(argumentos.size()), argumentos.data(), &operacoes, nullptr);
}
