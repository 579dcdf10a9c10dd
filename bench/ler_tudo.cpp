// The device's read limit for a tree: every file of a list read whole, with 16 reads in flight
// (16 threads, each taking the next file), and nothing done with the bytes (bench/frio).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ler-tudo LIST\n");
        return 2;
    }
    std::vector<std::string> arquivos;
    std::ifstream lista(argv[1]);
    for (std::string caminho; std::getline(lista, caminho);) arquivos.push_back(caminho);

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
