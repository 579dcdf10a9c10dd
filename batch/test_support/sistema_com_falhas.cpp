#include "sistema_com_falhas.hpp"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>

#include "caminhos.hpp"

namespace zumbrelo::teste {
namespace {

class leitura_com_falhas final : public leitura_envolta {
public:
    leitura_com_falhas(std::unique_ptr<arquivo_leitura> real, sistema_com_falhas& sistema, std::string caminho)
        : leitura_envolta(std::move(real)), sistema_(sistema), caminho_(std::move(caminho))
    {
    }

    [[nodiscard]] bool esperou_pelo_dispositivo() override
    {
        return leitura_envolta::esperou_pelo_dispositivo() || sistema_.leituras_esperam;
    }
    // Opening it again is an opening like the first.
    void retomar(pasta_recente& pasta) override
    {
        sistema_.chamada_que_falha_lancando(operacao::abrir, caminho_);
        leitura_envolta::retomar(pasta);
    }
    std::size_t ler(unsigned char* destino, std::size_t tamanho) override
    {
        sistema_.chamada_que_falha_lancando(operacao::ler, caminho_);
        return leitura_envolta::ler(destino, tamanho);
    }

private:
    sistema_com_falhas& sistema_;
    std::string caminho_;
};

class escrita_com_falhas final : public arquivo_escrita {
public:
    escrita_com_falhas(std::unique_ptr<arquivo_escrita> real, sistema_com_falhas& sistema, std::string caminho)
        : real_(std::move(real)), sistema_(sistema), caminho_(std::move(caminho))
    {
    }

    void escrever(const unsigned char* dados, std::size_t tamanho) override
    {
        sistema_.chamada_que_falha_lancando(operacao::gravar, caminho_);
        real_->escrever(dados, tamanho);
    }
    void escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho) override
    {
        sistema_.chamada_que_falha_lancando(operacao::gravar, caminho_);
        real_->escrever_em(posicao, dados, tamanho);
    }
    void truncar(std::uint64_t tamanho) override
    {
        sistema_.chamada_que_falha_lancando(operacao::gravar, caminho_);
        real_->truncar(tamanho);
    }
    void gravar_no_disco() override
    {
        for (const operacao feita : {operacao::gravar_no_disco, operacao::fechar})
            sistema_.chamada_que_falha_lancando(feita, caminho_);
        real_->gravar_no_disco();
    }
    void confirmar() override
    {
        sistema_.chamada_que_falha_lancando(operacao::dar_nome, caminho_);
        real_->confirmar();
    }

private:
    std::unique_ptr<arquivo_escrita> real_;
    sistema_com_falhas& sistema_;
    std::string caminho_;
};

class posse_com_falhas final : public posse_destino {
public:
    posse_com_falhas(std::unique_ptr<posse_destino> real, sistema_com_falhas& sistema)
        : real_(std::move(real)), sistema_(sistema)
    {
    }

    [[nodiscard]] const std::string& caminho() const override { return real_->caminho(); }
    [[nodiscard]] bool eh_do_destino(const std::string& pasta, std::string_view nome) const override
    {
        return real_->eh_do_destino(pasta, nome);
    }
    void remover_partes_abandonadas() const override { real_->remover_partes_abandonadas(); }
    void verificar_substituivel(std::string_view nome) const override { real_->verificar_substituivel(nome); }
    [[nodiscard]] std::unique_ptr<arquivo_escrita> criar_parte(std::string nome) const override
    {
        std::string caminho = juntar_caminho(real_->caminho(), nome);
        sistema_.chamada_que_falha_lancando(operacao::criar_parte, caminho);
        return std::make_unique<escrita_com_falhas>(real_->criar_parte(std::move(nome)), sistema_, std::move(caminho));
    }
    void sincronizar() const override
    {
        sistema_.chamada_que_falha_lancando(operacao::sincronizar, real_->caminho());
        real_->sincronizar();
    }

private:
    std::unique_ptr<posse_destino> real_;
    sistema_com_falhas& sistema_;
};

// Where a name falls in the shuffled order: a hash of its bytes from a fixed seed, mixed well
// enough that neighbouring names land far apart.
std::uint64_t posicao_embaralhada(std::string_view nome)
{
    std::uint64_t h = 0x5eed'2027'0103'0043ULL;
    for (const char c : nome) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

void reordenar(entradas_pasta& entradas, ordem_listagem ordem)
{
    std::vector<entrada_pasta> em_ordem(entradas.begin(), entradas.end());
    switch (ordem) {
    case ordem_listagem::do_sistema:
        return;
    case ordem_listagem::invertida:
        std::reverse(em_ordem.begin(), em_ordem.end());
        break;
    case ordem_listagem::embaralhada:
        std::sort(em_ordem.begin(), em_ordem.end(), [](const entrada_pasta& a, const entrada_pasta& b) {
            const std::uint64_t pa = posicao_embaralhada(a.nome), pb = posicao_embaralhada(b.nome);
            return pa != pb ? pa < pb : a.nome < b.nome;
        });
        break;
    }
    entradas_pasta reordenadas;
    for (const entrada_pasta& e : em_ordem) reordenadas.adicionar(e.nome, e.tipo);
    entradas = std::move(reordenadas);
}

}  // namespace

std::string nome_da_ordem(ordem_listagem ordem)
{
    switch (ordem) {
    case ordem_listagem::do_sistema:
        break;
    case ordem_listagem::invertida:
        return "listagem_invertida";
    case ordem_listagem::embaralhada:
        return "listagem_embaralhada";
    }
    return "listagem_do_sistema";
}

void PrintTo(ordem_listagem ordem, std::ostream* saida) { *saida << nome_da_ordem(ordem); }

void sistema_com_falhas::falhar(momento quando, codigo_sistema codigo)
{
    const std::lock_guard travada(mutex_);
    regras_.push_back({std::move(quando), codigo, nullptr});
}

void sistema_com_falhas::ao_chamar(momento quando, std::function<void()> gancho)
{
    const std::lock_guard travada(mutex_);
    regras_.push_back({std::move(quando), std::nullopt, std::move(gancho)});
}

std::uint64_t sistema_com_falhas::chamadas(operacao feita, std::string_view trecho) const
{
    const std::lock_guard travada(mutex_);
    return static_cast<std::uint64_t>(std::count_if(feitas_.begin(), feitas_.end(), [&](const auto& f) {
        return f.first == feita && f.second.find(trecho) != std::string::npos;
    }));
}

std::optional<codigo_sistema> sistema_com_falhas::chamada(operacao feita, const std::string& caminho)
{
    std::vector<std::function<void()>> ganchos;
    std::optional<codigo_sistema> codigo;
    {
        const std::lock_guard travada(mutex_);
        feitas_.emplace_back(feita, caminho);
        for (regra& r : regras_) {
            if (r.quando.feita != feita || caminho.find(r.quando.trecho) == std::string::npos) continue;
            if (++r.vistas != r.quando.vez && r.quando.vez != toda_vez) continue;
            if (r.codigo) {
                codigo = codigo ? codigo : r.codigo;
            } else {
                ganchos.push_back(r.gancho);
            }
        }
    }
    // Outside the lock: a hook may wait for a call on another thread.
    for (const auto& gancho : ganchos) gancho();
    return codigo;
}

void sistema_com_falhas::chamada_que_falha_lancando(operacao feita, const std::string& caminho)
{
    if (const std::optional<codigo_sistema> codigo = chamada(feita, caminho)) lancar_erro_sistema(feita, caminho, *codigo);
}

listagem sistema_com_falhas::listar_pasta(const pasta_aberta* pai, std::string_view nome, const std::string& caminho)
{
    if (const std::optional<codigo_sistema> codigo = chamada(operacao::listar, caminho)) {
        listagem sem{{}, mensagem_do_sistema(*codigo), nullptr};
        sem.sem_descritores = falta_de_descritores(*codigo);
        return sem;
    }
    listagem feita = sistema_envolto::listar_pasta(pai, nome, caminho);
    reordenar(feita.entradas, ordem);
    return feita;
}

std::optional<identidade_arquivo> sistema_com_falhas::identidade_de_caminho(const std::string& caminho)
{
    if (chamada(operacao::identificar, caminho)) return std::nullopt;
    return sistema_envolto::identidade_de_caminho(caminho);
}

std::unique_ptr<arquivo_leitura> sistema_com_falhas::abrir_para_ler(const std::string& caminho,
                                                                   const std::optional<identidade_arquivo>& pasta_listada,
                                                                   pasta_recente& pasta)
{
    chamada_que_falha_lancando(operacao::abrir, caminho);
    std::unique_ptr<arquivo_leitura> real = sistema_envolto::abrir_para_ler(caminho, pasta_listada, pasta);
    chamada_que_falha_lancando(operacao::obter_estado, caminho);
    return std::make_unique<leitura_com_falhas>(std::move(real), *this, caminho);
}

std::unique_ptr<posse_destino> sistema_com_falhas::tomar_destino(const std::string& caminho)
{
    chamada_que_falha_lancando(operacao::tomar_destino, caminho);
    return std::make_unique<posse_com_falhas>(sistema_envolto::tomar_destino(caminho), *this);
}

}  // namespace zumbrelo::teste
