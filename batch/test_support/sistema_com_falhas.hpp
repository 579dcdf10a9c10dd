#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "sistema_envolto.hpp"

namespace zumbrelo::teste {

// Every call, not one: a fault the run meets however often it tries again.
inline constexpr std::uint64_t toda_vez = 0;

// One moment of a run: the `vez`-th call (from 1) of `feita` on a path that contains `trecho`,
// or each of them (toda_vez). The path of a part's operations is the part's whole path, the
// destination's for the hold.
struct momento {
    operacao feita;
    std::string trecho;
    std::uint64_t vez = 1;
};

// The order in which the listings reach the run: the system's own, reversed, or shuffled by a
// fixed seed, the same for the same names whatever order the system gave them in. File
// systems list in orders of their own (tmpfs the newest first, ext4 by a hash of the name), so
// a test that leans on one passes on some machines only: the other two make it fail on all.
enum class ordem_listagem { do_sistema, invertida, embaralhada };
// "listagem_do_sistema", "listagem_invertida" or "listagem_embaralhada", for the tests' names.
[[nodiscard]] std::string nome_da_ordem(ordem_listagem ordem);
void PrintTo(ordem_listagem ordem, std::ostream* saida);

// The file system with faults made at chosen moments, from inside the run: a call fails as the
// system would have failed it with a given errno or Windows error (its message and all), or a
// hook runs just before it, on the thread that makes it (to change the tree, or to hold that
// thread until another has gone further). Calls may come from any thread. Every call made is
// written down, for the moments a test wants to sweep through.
//
// A part's gravar_no_disco() is flushing and closing, and its confirmar() naming, met in that
// order before the part is confirmed; a file's opening is abrir, then obter_estado once it is
// open, and opening it again for a later block (retomar) is abrir too.
class sistema_com_falhas : public sistema_envolto {
public:
    using sistema_envolto::sistema_envolto;

    // Every read of a file says it waited for the device, as on a share or a cold disk: the run
    // then reads on the threads it keeps for that.
    bool leituras_esperam = false;
    ordem_listagem ordem = ordem_listagem::do_sistema;

    void falhar(momento quando, codigo_sistema codigo);
    void ao_chamar(momento quando, std::function<void()> gancho);
    // How many calls of `feita` on a path containing `trecho` were made so far.
    [[nodiscard]] std::uint64_t chamadas(operacao feita, std::string_view trecho = "") const;

    listagem listar_pasta(const pasta_aberta* pai, std::string_view nome, const std::string& caminho) override;
    std::optional<identidade_arquivo> identidade_de_caminho(const std::string& caminho) override;
    std::unique_ptr<arquivo_leitura> abrir_para_ler(const std::string& caminho,
                                                    const std::optional<identidade_arquivo>& pasta_listada,
                                                    pasta_recente& pasta) override;
    std::unique_ptr<posse_destino> tomar_destino(const std::string& caminho) override;

    // The call `feita` on `caminho` is being made: runs the hooks due, and gives the code it is
    // to fail with, if one is due.
    [[nodiscard]] std::optional<codigo_sistema> chamada(operacao feita, const std::string& caminho);
    // The same, throwing the system's failure when one is due.
    void chamada_que_falha_lancando(operacao feita, const std::string& caminho);

private:
    struct regra {
        momento quando;
        std::optional<codigo_sistema> codigo;  // fail with it, or run `gancho`
        std::function<void()> gancho;
        std::uint64_t vistas = 0;
    };

    mutable std::mutex mutex_;
    std::vector<regra> regras_;
    std::vector<std::pair<operacao, std::string>> feitas_;
};

}  // namespace zumbrelo::teste
