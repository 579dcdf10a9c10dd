#include "memoria_do_processo.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace zumbrelo {
namespace {

#ifdef __GLIBC__
constexpr int guardada_ate = 64 << 20;  // free memory an arena keeps at its top
constexpr int devolvida_alem = 128 << 10;  // glibc's own default
#endif

}  // namespace

void guardar_memoria_entre_partes()
{
#ifdef __GLIBC__
    static const bool feito = [] {
        rlimit espaco{};
        const bool limitado = getrlimit(RLIMIT_AS, &espaco) == 0 && espaco.rlim_cur != RLIM_INFINITY;
        return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, guardada_ate) == 1 &&
               (!limitado || mallopt(M_ARENA_MAX, 1) == 1);
    }();
    (void)feito;
#endif
}

memoria_devolvida_ao_sistema::memoria_devolvida_ao_sistema()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, devolvida_alem);
#endif
}

memoria_devolvida_ao_sistema::~memoria_devolvida_ao_sistema()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, guardada_ate);
#endif
}

}  // namespace zumbrelo
