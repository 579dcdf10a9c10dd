// The device's read limit for a tree, as a tool that gathers its list first must meet it: the
// tree listed on one thread (folder by folder, the entries' types from the listing), then every
// file read whole with 16 reads in flight (16 threads, each taking the next file), nothing done
// with the bytes (bench/frio).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ler-tudo FOLDER\n");
        return 2;
    }
    std::vector<std::string> arquivos;
    std::error_code erro;
    for (auto i = std::filesystem::recursive_directory_iterator(argv[1], erro);
         !erro && i != std::filesystem::recursive_directory_iterator(); i.increment(erro))
        if (i->is_regular_file(erro)) arquivos.push_back(i->path().string());
    if (erro) {
        std::fprintf(stderr, "ler-tudo: %s\n", erro.message().c_str());
        return 1;
    }

    std::atomic<std::size_t> proximo = 0;
    std::atomic<bool> falhou = false;
    std::vector<std::thread> leitores;
    for (int t = 0; t < 16; ++t)
        leitores.emplace_back([&] {
            std::vector<char> buffer(1 << 20);
            for (std::size_t i; (i = proximo++) < arquivos.size();) {
                const int f = open(arquivos[i].c_str(), O_RDONLY | O_CLOEXEC);
                if (f < 0) {
                    falhou = true;
                    continue;
                }
                while (read(f, buffer.data(), buffer.size()) > 0) {
                }
                close(f);
            }
        });
    for (std::thread& t : leitores) t.join();
    return falhou ? 1 : 0;
}
