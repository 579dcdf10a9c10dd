#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sistema_arquivos.hpp"

namespace zumbrelo {

// Lists folders ahead of the walk, on threads of its own, while listings wait for the device (a
// cold disk, a share): the walk then finds its next folders listed, or on their way, instead of
// waiting for each in turn. From memory, handing a listing to a thread costs more than making
// it, so the walk lists everything itself until a listing is seen to wait; the threads are only
// made then.
//
// Folders are named by a number of the walk's own. Only the order of the walk's own calls
// counts: a listing made ahead is the same listing, taken when the walk comes to it.
class listagens_adiante {
public:
    // How many folders may be asked for and not yet taken, listed or on their way.
    static constexpr std::size_t pedidas_no_maximo = 16;

    explicit listagens_adiante(sistema_arquivos& sistema) : sistema_(sistema) {}
    ~listagens_adiante();  // waits for the listings in progress
    listagens_adiante(const listagens_adiante&) = delete;
    listagens_adiante& operator=(const listagens_adiante&) = delete;

    // Whether listing ahead pays now: two of the last 32 listings waited for the device.
    [[nodiscard]] bool vale_a_pena();
    // The folder `pasta` will be taken later; a thread may list it meanwhile through
    // `pai` (see listar_pasta), which it keeps until then.
    void pedir(std::size_t pasta, std::shared_ptr<const pasta_aberta> pai, std::string nome, std::string caminho);
    // The listing of `pasta`: the one made ahead, waited for if in progress, or made now.
    [[nodiscard]] listagem tomar(std::size_t pasta, const pasta_aberta* pai, std::string_view nome,
                                 const std::string& caminho);

private:
    struct pedido {
        std::shared_ptr<const pasta_aberta> pai;
        std::string nome;
        std::string caminho;
        bool comecado = false;
        bool pronto = false;
        listagem feita{};
        std::exception_ptr falha{};
    };

    void ajudar();
    void contar(bool esperou);  // under the lock

    sistema_arquivos& sistema_;
    std::mutex mutex_;
    std::condition_variable ha_pedido_;  // for the threads
    std::condition_variable ha_pronto_;  // for the walk
    std::map<std::size_t, pedido> pedidos_;
    std::deque<std::size_t> fila_;  // asked for and not begun, in the order asked
    std::uint32_t ultimas_ = 0;     // one bit for each of the last 32 listings: 1 if it waited
    std::size_t ociosos_ = 0;       // threads waiting for a folder to list
    bool parar_ = false;
    std::vector<std::thread> ajudantes_;
};

}  // namespace zumbrelo
