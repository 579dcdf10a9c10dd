// Whether io_uring pays for reading small files: every file of a list read by N threads the way
// the run reads a small file (open, status from the handle, one read that declines to wait,
// status again to see it unchanged, close), with plain system calls or through io_uring, 16
// files a batch: their opens in one submission, then for each file its status, read, status
// and close linked (a failure doesn't cancel the close), in a second. `io_uring-sem-estado`
// leaves both statuses out, which the run can't (a file's header needs them), to show what the
// statuses cost there.
//
//     leitura-io-uring simples|io_uring|io_uring-sem-estado THREADS LIST
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned por_lote = 16;
constexpr std::size_t tamanho_buffer = 64 * 1024;
constexpr int abrir = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

std::vector<std::string> arquivos;
std::atomic<std::size_t> proximo = 0;
std::atomic<bool> falhou = false;

void simples()
{
    std::vector<char> buffer(tamanho_buffer);
    for (std::size_t i; (i = proximo++) < arquivos.size();) {
        const int f = openat(AT_FDCWD, arquivos[i].c_str(), abrir);
        struct stat antes, depois;
        iovec v{buffer.data(), buffer.size()};
        // Where the read would wait, the run reads again, waiting.
        const auto ler = [&] {
            return preadv2(f, &v, 1, -1, RWF_NOWAIT) >= 0 || (errno == EAGAIN && read(f, v.iov_base, v.iov_len) >= 0);
        };
        if (f < 0 || fstat(f, &antes) != 0 || !ler() || fstat(f, &depois) != 0) falhou = true;
        if (f >= 0) close(f);
    }
}

void em_lotes(bool com_estado)
{
    io_uring anel;
    if (io_uring_queue_init(4 * por_lote, &anel, 0) != 0) {
        falhou = true;
        return;
    }
    std::vector<char> buffers(por_lote * tamanho_buffer);
    std::vector<struct statx> estados(2 * por_lote);
    for (;;) {
        const std::size_t inicio = proximo.fetch_add(por_lote);
        if (inicio >= arquivos.size()) break;
        const unsigned n = static_cast<unsigned>(std::min<std::size_t>(por_lote, arquivos.size() - inicio));
        for (unsigned k = 0; k < n; ++k) {
            io_uring_sqe* e = io_uring_get_sqe(&anel);
            io_uring_prep_openat(e, AT_FDCWD, arquivos[inicio + k].c_str(), abrir, 0);
            e->user_data = k;
        }
        io_uring_submit_and_wait(&anel, n);
        int fds[por_lote];
        for (unsigned k = 0; k < n; ++k) {
            io_uring_cqe* c;
            io_uring_wait_cqe(&anel, &c);
            fds[c->user_data] = c->res;
            io_uring_cqe_seen(&anel, c);
        }
        unsigned pedidos = 0;
        for (unsigned k = 0; k < n; ++k) {
            if (fds[k] < 0) {
                falhou = true;
                continue;
            }
            const auto estado = [&](struct statx* onde) {
                io_uring_sqe* e = io_uring_get_sqe(&anel);
                io_uring_prep_statx(e, fds[k], "", AT_EMPTY_PATH, STATX_BASIC_STATS, onde);
                e->flags |= IOSQE_IO_HARDLINK;
                ++pedidos;
            };
            if (com_estado) estado(&estados[2 * k]);
            io_uring_sqe* e = io_uring_get_sqe(&anel);
            io_uring_prep_read(e, fds[k], buffers.data() + k * tamanho_buffer, tamanho_buffer, 0);
            e->rw_flags = RWF_NOWAIT;
            e->flags |= IOSQE_IO_HARDLINK;
            ++pedidos;
            if (com_estado) estado(&estados[2 * k + 1]);
            io_uring_prep_close(io_uring_get_sqe(&anel), fds[k]);
            ++pedidos;
        }
        io_uring_submit_and_wait(&anel, pedidos);
        for (unsigned k = 0; k < pedidos; ++k) {
            io_uring_cqe* c;
            io_uring_wait_cqe(&anel, &c);
            if (c->res < 0) falhou = true;
            io_uring_cqe_seen(&anel, c);
        }
    }
    io_uring_queue_exit(&anel);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: leitura-io-uring simples|io_uring|io_uring-sem-estado THREADS LIST\n");
        return 2;
    }
    const std::string modo = argv[1];
    std::ifstream lista(argv[3]);
    for (std::string caminho; std::getline(lista, caminho);) arquivos.push_back(caminho);
    std::vector<std::thread> threads;
    for (int t = 0; t < std::stoi(argv[2]); ++t)
        threads.emplace_back([&] {
            if (modo == "simples")
                simples();
            else
                em_lotes(modo == "io_uring");
        });
    for (std::thread& t : threads) t.join();
    return falhou ? 1 : 0;
}
