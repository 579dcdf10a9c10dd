// zlib-alone LISTA
//
// The floor for the batch run on one thread: reads every file named in LISTA (one path a
// line) and pushes it through raw Deflate at level 6 with its CRC-32, as the run does, and
// throws the output away. No walking, no headers, no writing: what is left is zlib's own cost.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "uso: zlib-alone LISTA\n";
        return 2;
    }
    std::ifstream lista(argv[1]);
    z_stream fluxo{};
    if (deflateInit2(&fluxo, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
    std::vector<unsigned char> entrada(256 * 1024), saida(256 * 1024);
    unsigned long long total_comprimido = 0, arquivos = 0;
    uLong crc_de_tudo = 0;
    for (std::string caminho; std::getline(lista, caminho);) {
        const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(caminho.c_str());
            return 1;
        }
        deflateReset(&fluxo);
        uLong crc = crc32(0, nullptr, 0);
        for (bool fim = false; !fim;) {
            std::size_t lidos = 0;
            for (ssize_t n; lidos < entrada.size() && (n = read(fd, entrada.data() + lidos, entrada.size() - lidos)) > 0;)
                lidos += static_cast<std::size_t>(n);
            fim = lidos < entrada.size();
            crc = crc32(crc, entrada.data(), static_cast<uInt>(lidos));
            fluxo.next_in = entrada.data();
            fluxo.avail_in = static_cast<uInt>(lidos);
            int r;
            do {
                fluxo.next_out = saida.data();
                fluxo.avail_out = static_cast<uInt>(saida.size());
                r = deflate(&fluxo, fim ? Z_FINISH : Z_NO_FLUSH);
                total_comprimido += saida.size() - fluxo.avail_out;
            } while (fim ? r != Z_STREAM_END : fluxo.avail_out == 0);
        }
        close(fd);
        crc_de_tudo ^= crc;
        ++arquivos;
    }
    deflateEnd(&fluxo);
    std::cout << arquivos << " files, " << total_comprimido << " compressed bytes, crc xor " << crc_de_tudo << '\n';
    return 0;
}
