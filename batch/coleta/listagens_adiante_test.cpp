#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "caminhos.hpp"
#include "coleta.hpp"
#include "sistema_envolto.hpp"

namespace zumbrelo {
namespace {

// A made-up tree of 8 folders of 4 subfolders each, files at every level, whose listings wait
// for the device when `esperam` says so (then each takes 2 ms, as on a cold disk); one folder
// can't be listed. Counts how many listings were in progress at once.
class arvore_lenta {
public:
    explicit arvore_lenta(bool esperam) : esperam_(esperam)
    {
        entradas_pasta& raiz = pastas_["raiz"];
        raiz = {{"a", tipo_entrada::arquivo}, {"b", tipo_entrada::arquivo}};
        for (int i = 0; i < 8; ++i) {
            const std::string pasta = juntar_caminho("raiz", "p" + std::to_string(i));
            raiz.adicionar("p" + std::to_string(i), tipo_entrada::pasta);
            entradas_pasta& dela = pastas_[pasta];
            for (int j = 0; j < 4; ++j) {
                const std::string sub = "s" + std::to_string(j);
                dela.adicionar(sub, tipo_entrada::pasta);
                pastas_[juntar_caminho(pasta, sub)] = {{"x", tipo_entrada::arquivo}, {"y", tipo_entrada::arquivo}};
            }
            dela.adicionar("f", tipo_entrada::arquivo);
        }
        sistema_.listar = [this](const std::string& caminho) { return listar(caminho); };
    }

    coletados coletar() { return coletar_arquivos(sistema_, "raiz"); }

    // A folder whose listing throws, as when memory runs out.
    std::string que_lanca;
    int no_maximo_ao_mesmo_tempo() const { return maximo_; }

private:
    listagem listar(const std::string& caminho)
    {
        const int agora = ++em_andamento_;
        int visto = maximo_.load();
        while (agora > visto && !maximo_.compare_exchange_weak(visto, agora)) {
        }
        if (esperam_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --em_andamento_;
        if (caminho == que_lanca) throw std::bad_alloc();
        if (caminho == juntar_caminho(juntar_caminho("raiz", "p3"), "s1")) return {{}, "Permission denied", nullptr, esperam_};
        return {pastas_.at(caminho), std::nullopt, nullptr, esperam_};
    }

    const bool esperam_;
    std::map<std::string, entradas_pasta> pastas_;
    teste::pastas_inventadas sistema_;
    std::atomic<int> em_andamento_ = 0;
    std::atomic<int> maximo_ = 0;
};

std::vector<std::string> caminhos(const coletados& c)
{
    std::vector<std::string> v;
    for (std::size_t i = 0; i < c.arquivos.tamanho(); ++i) v.push_back(c.arquivos[i].juntado());
    for (const pasta_nao_lida& p : c.nao_lidas) v.push_back("não lida: " + p.caminho + ": " + p.motivo);
    return v;
}

TEST(listagens_adiante, enquanto_as_listagens_esperam_varias_pastas_sao_listadas_de_uma_vez)
{
    // From memory the walk lists each folder itself, one at a time; when listings wait, several
    // are listed at once, and the list (and what could not be read) is the same, in its order.
    arvore_lenta da_memoria(false), do_dispositivo(true);
    const std::vector<std::string> esperado = caminhos(da_memoria.coletar());
    ASSERT_EQ(esperado.size(), 2u + 8 * (1 + 4 * 2) - 2 + 1);
    EXPECT_EQ(esperado.front(), "a");
    EXPECT_EQ(da_memoria.no_maximo_ao_mesmo_tempo(), 1);

    EXPECT_EQ(caminhos(do_dispositivo.coletar()), esperado);
    EXPECT_GT(do_dispositivo.no_maximo_ao_mesmo_tempo(), 1);
}

TEST(listagens_adiante, o_que_uma_listagem_adiante_lanca_sai_da_caminhada)
{
    for (const std::string pasta : {"p6", "p7"}) {
        arvore_lenta arvore(true);
        arvore.que_lanca = juntar_caminho(juntar_caminho("raiz", pasta), "s2");
        EXPECT_THROW((void)arvore.coletar(), std::bad_alloc) << pasta;
    }
}

TEST(listagens_adiante, pastas_grandes_sao_listadas_adiante_mesmo_da_memoria)
{
    // Sixteen folders of 300 files each, from memory (no listing waited, though each takes
    // 2 ms): once the folders listed hold hundreds of entries on average, the next are listed on
    // other threads than the walk's, and the list is the same, in the walk's order.
    std::map<std::string, entradas_pasta> pastas;
    std::vector<std::string> esperado;
    for (int i = 0; i < 16; ++i) {
        const std::string nome = "p" + std::to_string(i);
        pastas["raiz"].adicionar(nome, tipo_entrada::pasta);
        for (int j = 0; j < 300; ++j) {
            pastas[juntar_caminho("raiz", nome)].adicionar("f" + std::to_string(j), tipo_entrada::arquivo);
            esperado.push_back(juntar_caminho(nome, "f" + std::to_string(j)));
        }
    }
    std::mutex mutex;
    std::set<std::thread::id> listaram;
    teste::pastas_inventadas sistema;
    sistema.listar = [&](const std::string& caminho) {
        {
            const std::lock_guard travada(mutex);
            listaram.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return listagem{pastas.at(caminho), std::nullopt, nullptr, false};
    };
    EXPECT_EQ(caminhos(coletar_arquivos(sistema, "raiz")), esperado);
    EXPECT_GT(listaram.size(), 1u);
}

}  // namespace
}  // namespace zumbrelo
