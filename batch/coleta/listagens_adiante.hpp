#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "espera_do_dispositivo.hpp"
#include "sistema_arquivos.hpp"
#include "trava.hpp"

namespace zumbrelo {

// Lists folders ahead of the walk, on threads of its own, while listings wait for the device (a
// cold disk, a share) or the folders are large: the walk then finds its next folders listed, or
// on their way, instead of listing each in turn. From memory, handing a small folder's listing to
// a thread costs more than making it, so the walk lists everything itself until listings are
// seen to wait or to hold hundreds of entries each; the threads are only made then.
//
// Folders are named by a number of the walk's own. Only the order of the walk's own calls
// counts: a listing made ahead is the same listing, taken when the walk comes to it.
class listagens_adiante {
public:
    explicit listagens_adiante(sistema_arquivos& sistema) : sistema_(sistema), nucleos_(nucleos_do_processo()) {}
    ~listagens_adiante();  // waits for the listings in progress
    listagens_adiante(const listagens_adiante&) = delete;
    listagens_adiante& operator=(const listagens_adiante&) = delete;

    // Whether the listings taken so far are judged to wait for the device, or are large enough,
    // that asking pays.
    [[nodiscard]] bool vale_a_pena();
    // The folder `pasta` will be taken later; a thread may list it meanwhile through `pai` (see
    // listar_pasta), which it keeps until then. False, and nothing kept, when as many folders as
    // may be are asked for and not yet taken.
    bool pedir(std::size_t pasta, std::shared_ptr<const pasta_aberta> pai, std::string nome, std::string caminho);
    // The listing of `pasta`: the one made ahead, waited for if in progress, or made now.
    [[nodiscard]] listagem tomar(std::size_t pasta, const pasta_aberta* pai, std::string_view nome,
                                 const std::string& caminho);

private:
    enum class estado { pedido, comecado, pronto };
    struct pedido {
        std::size_t pasta;
        std::shared_ptr<const pasta_aberta> pai;
        std::string nome;
        std::string caminho;
        estado em = estado::pedido;
        listagem feita{};
        std::exception_ptr falha{};
    };

    void ajudar();
    void contar(const listagem& feita) ZUMBRELO_EXIGE(mutex_);
    // The first request no thread has begun, or none.
    pedido* primeiro_a_comecar() ZUMBRELO_EXIGE(mutex_);
    // One more thread while every one made is busy, up to the most.
    void ajudante_se_falta() ZUMBRELO_EXIGE(mutex_);
    // The threads there may be, and the folders asked for and not yet taken (listed or on their
    // way): one for each thread, so that what is listed ahead is what the walk takes next.
    [[nodiscard]] std::size_t ajudantes_no_maximo() const ZUMBRELO_EXIGE(mutex_);

    sistema_arquivos& sistema_;
    const std::size_t nucleos_;
    mutex_anotado mutex_;
    std::condition_variable ha_pedido_;  // for the threads
    std::condition_variable ha_pronto_;  // for the walk
    // Asked for and not yet taken, in the order asked; unique_ptr so that a thread's request stays
    // where it is while others come and go.
    std::vector<std::unique_ptr<pedido>> pedidos_ ZUMBRELO_GUARDADO_POR(mutex_);
    espera_do_dispositivo listagens_ ZUMBRELO_GUARDADO_POR(mutex_);
    std::uint64_t listadas_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;  // listings made so far
    std::uint64_t entradas_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;  // the entries they held
    std::size_t ociosos_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;  // threads waiting for a folder to list
    // The system refused a thread (the user's process limit, memory): no more are asked for, and
    // what no thread begins the walk lists itself, so that only time is lost.
    bool sem_mais_threads_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    bool parar_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    std::vector<std::thread> ajudantes_ ZUMBRELO_GUARDADO_POR(mutex_);
};

}  // namespace zumbrelo
