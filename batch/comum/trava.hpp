#pragma once

// A mutex and its lock that clang's thread-safety analysis (-Wthread-safety) can follow: a
// member marked guardado_por(m) is then touched only with m held, checked when compiling
// with clang; other compilers see plain std::mutex and std::unique_lock.

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define ZUMBRELO_ANOTACAO(x) __attribute__((x))
#else
#define ZUMBRELO_ANOTACAO(x)
#endif
#define ZUMBRELO_GUARDADO_POR(m) ZUMBRELO_ANOTACAO(guarded_by(m))
#define ZUMBRELO_EXIGE(...) ZUMBRELO_ANOTACAO(requires_capability(__VA_ARGS__))

namespace zumbrelo {

class ZUMBRELO_ANOTACAO(capability("mutex")) mutex_anotado {
public:
    void lock() ZUMBRELO_ANOTACAO(acquire_capability()) { m_.lock(); }
    void unlock() ZUMBRELO_ANOTACAO(release_capability()) { m_.unlock(); }

private:
    friend class trava;
    std::mutex m_;
};

// Holds the mutex from its making to its end; may let it go and take it again in between, and
// waits on a condition variable with it.
class ZUMBRELO_ANOTACAO(scoped_lockable) trava {
public:
    explicit trava(mutex_anotado& m) ZUMBRELO_ANOTACAO(acquire_capability(m)) : u_(m.m_) {}
    ~trava() ZUMBRELO_ANOTACAO(release_capability()) {}
    trava(const trava&) = delete;
    trava& operator=(const trava&) = delete;

    void lock() ZUMBRELO_ANOTACAO(acquire_capability()) { u_.lock(); }
    void unlock() ZUMBRELO_ANOTACAO(release_capability()) { u_.unlock(); }
    [[nodiscard]] bool tem() const { return u_.owns_lock(); }
    // Waits for a notification (or a spurious wake-up): callers test their condition around it.
    void esperar(std::condition_variable& c) { c.wait(u_); }

private:
    std::unique_lock<std::mutex> u_;
};

}  // namespace zumbrelo
