// <cstdlib> first: it is what defines __GLIBC__, which the rest goes by.
#include <cstdlib>

#include "memoria_do_processo.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace zumbrelo {

void uma_arena_sob_espaco_limitado()
{
#ifdef __GLIBC__
    static const bool feito = [] {
        rlimit espaco{};
        return getrlimit(RLIMIT_AS, &espaco) == 0 && espaco.rlim_cur != RLIM_INFINITY && mallopt(M_ARENA_MAX, 1) == 1;
    }();
    (void)feito;
#endif
}

}  // namespace zumbrelo
