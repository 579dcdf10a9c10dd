#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sistema_arquivos.hpp"

namespace zumbrelo::teste {

// An open file that hands every operation to `real`: a test overrides only what it changes.
class leitura_envolta : public arquivo_leitura {
public:
    explicit leitura_envolta(std::unique_ptr<arquivo_leitura> real) : real_(std::move(real)) {}

    [[nodiscard]] const estado_arquivo& estado() const override { return real_->estado(); }
    std::size_t ler(unsigned char* destino, std::size_t tamanho) override { return real_->ler(destino, tamanho); }
    void pedir_adiante(std::size_t tamanho) override { real_->pedir_adiante(tamanho); }
    [[nodiscard]] bool esperou_pelo_dispositivo() override { return real_->esperou_pelo_dispositivo(); }
    void conferir_inalterado() override { real_->conferir_inalterado(); }
    void soltar() override { real_->soltar(); }
    void retomar(pasta_recente& pasta) override { real_->retomar(pasta); }

private:
    std::unique_ptr<arquivo_leitura> real_;
};

// Hands every operation to `alvo`, the platform's file system unless told: a test overrides
// only what it changes.
class sistema_envolto : public sistema_arquivos {
public:
    explicit sistema_envolto(sistema_arquivos& alvo = sistema_nativo()) : alvo_(alvo) {}

    listagem listar_pasta(const pasta_aberta* pai, std::string_view nome, const std::string& caminho) override
    {
        return alvo_.listar_pasta(pai, nome, caminho);
    }
    std::optional<identidade_arquivo> identidade_de_caminho(const std::string& caminho) override
    {
        return alvo_.identidade_de_caminho(caminho);
    }
    pasta_reaberta reabrir_pasta(const std::string& caminho, const identidade_arquivo& identidade) override
    {
        return alvo_.reabrir_pasta(caminho, identidade);
    }
    std::unique_ptr<arquivo_leitura> abrir_para_ler(const std::string& caminho,
                                                    const std::optional<identidade_arquivo>& pasta_listada,
                                                    pasta_recente& pasta) override
    {
        return alvo_.abrir_para_ler(caminho, pasta_listada, pasta);
    }
    std::unique_ptr<posse_destino> tomar_destino(const std::string& caminho) override
    {
        return alvo_.tomar_destino(caminho);
    }

protected:
    sistema_arquivos& alvo_;
};

// Folders made up by a test, listed and identified by the functions it gives (by the folder's
// whole path); whatever else is asked goes to the platform's file system.
class pastas_inventadas final : public sistema_envolto {
public:
    std::function<listagem(const std::string& caminho)> listar;
    std::function<std::optional<identidade_arquivo>(const std::string& caminho)> identificar;

    listagem listar_pasta(const pasta_aberta*, std::string_view, const std::string& caminho) override
    {
        return listar(caminho);
    }
    std::optional<identidade_arquivo> identidade_de_caminho(const std::string& caminho) override
    {
        return identificar(caminho);
    }
};

}  // namespace zumbrelo::teste
