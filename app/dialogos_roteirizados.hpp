#pragma once

// For tests: dialogs that answer from a script and remember what they were asked.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "dialogos.hpp"

namespace zumbrelo::teste {

struct dialogos_roteirizados {
    std::deque<std::optional<std::string>> respostas;  // the folder choosers' answers, in turn
    std::vector<std::string> titulos;                  // the titles the choosers were opened with
    std::vector<caixa_mensagem> caixas;                // the boxes shown

    // Puts these dialogs in place of the front end's; an unscripted chooser is cancelled.
    void instalar()
    {
        escolher_pasta = [this](const std::string& titulo) -> std::optional<std::string> {
            titulos.push_back(titulo);
            if (respostas.empty()) return std::nullopt;
            std::optional<std::string> r = respostas.front();
            respostas.pop_front();
            return r;
        };
        mostrar_caixa = [this](const caixa_mensagem& caixa) { caixas.push_back(caixa); };
    }
};

}  // namespace zumbrelo::teste
