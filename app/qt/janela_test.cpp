#include "janela.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "contraste.hpp"
#include "dialogos_roteirizados.hpp"
#include "dialogos_qt.hpp"
#include "pasta_temporaria.hpp"
#include "pastas_escolhidas.hpp"
#include "resource_path.hpp"
#include "selecao_pastas.hpp"

namespace fs = std::filesystem;

// The resource functions are declared outside any namespace.
static void tirar_recursos() { Q_CLEANUP_RESOURCE(recursos); }
static void devolver_recursos() { Q_INIT_RESOURCE(recursos); }

namespace zumbrelo {
namespace {

using resposta = std::optional<std::string>;

class janela : public testing::Test {
protected:
    void SetUp() override
    {
        dialogos.instalar();
        construir_janela();
    }
    void TearDown() override
    {
        delete root;
        root = nullptr;
    }

    // Presses "1. Selecionar Origem e Destino" with these answers from the two choosers.
    void selecionar(std::initializer_list<resposta> r)
    {
        respostas.assign(r);
        btn_selecionar->click();
    }

    // The widget's rectangle in the window's coordinates.
    static QRect na_janela(const QWidget* w) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

    teste::dialogos_roteirizados dialogos;
    std::deque<resposta>& respostas = dialogos.respostas;
    std::vector<std::string>& titulos = dialogos.titulos;
    std::vector<caixa_mensagem>& caixas = dialogos.caixas;
};

TEST_F(janela, abre_com_os_textos_o_tamanho_fixo_e_o_botao_colorido)
{
    EXPECT_EQ(root->windowTitle(), "Zumbrelo de Arquivos em Lote");
    EXPECT_EQ(root->size(), QSize(500, 300));
    EXPECT_EQ(root->minimumSize(), QSize(500, 300));
    EXPECT_EQ(root->maximumSize(), QSize(500, 300));
    // Fixed, so nothing offers to maximise it; to a screen reader it is a window.
    EXPECT_FALSE(root->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(root->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(root->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(root)->role(), QAccessible::Window);
    EXPECT_EQ(label_origem->text(), "Origem: Nenhuma pasta selecionada.");
    EXPECT_EQ(label_destino->text(), "Destino: Nenhuma pasta selecionada.");
    EXPECT_EQ(entry_limite->text(), "20000");
    EXPECT_EQ(frame_limite->findChild<QLabel*>()->text(), "Quantidade de arquivos por ZIP: ");
    EXPECT_EQ(btn_selecionar->text(), "1. Selecionar Origem e Destino");
    EXPECT_EQ(btn_compactar->text(), "2. INICIAR Compactação em LOTE");
    EXPECT_EQ(btn_compactar->palette().color(QPalette::Button), QColor(0x00, 0xbc, 0xd4));
    EXPECT_EQ(btn_compactar->palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(btn_compactar->font().family(), "Arial");
    EXPECT_EQ(btn_compactar->font().pointSize(), 10);
    EXPECT_TRUE(btn_compactar->font().bold());
    EXPECT_TRUE(pasta_origem_selecionada.empty() && pasta_destino_selecionada.empty());
}

TEST_F(janela, widgets_empilhados_do_topo_centrados_no_tamanho_natural)
{
    root->show();
    QApplication::processEvents();
    const QWidget* ordem[] = {label_origem, label_destino, frame_limite, frame_selecao, btn_compactar};
    for (std::size_t i = 0; i < std::size(ordem); ++i) {
        const QRect r = na_janela(ordem[i]);
        EXPECT_LE(std::abs(r.center().x() - 250), 1) << i;
        EXPECT_LT(r.width(), 500) << i;  // natural size, not stretched
        if (i > 0) {
            EXPECT_GE(r.top(), na_janela(ordem[i - 1]).bottom()) << i;
        }
    }
    EXPECT_EQ(na_janela(label_origem).top(), 0);
    EXPECT_EQ(na_janela(frame_limite).top() - na_janela(label_destino).bottom() - 1, 10);
    EXPECT_EQ(na_janela(frame_selecao).top() - na_janela(frame_limite).bottom() - 1, 20);
    EXPECT_EQ(na_janela(btn_compactar).top() - na_janela(frame_selecao).bottom() - 1, 25);
    EXPECT_EQ(btn_selecionar->x(), 10);  // its space to the left inside frame_selecao

    // Widths in characters ("0") of each widget's own font, plus the style's padding.
    const auto caracteres = [](const QWidget* w, int n) {
        return static_cast<int>(std::ceil(n * QFontMetricsF(w->font(), w).horizontalAdvance('0')));
    };
    EXPECT_THAT(entry_limite->width(), testing::AllOf(testing::Ge(caracteres(entry_limite, 10)),
                                                      testing::Le(caracteres(entry_limite, 10) + 24)));
    EXPECT_THAT(btn_selecionar->width(), testing::AllOf(testing::Ge(caracteres(btn_selecionar, 30)),
                                                        testing::Le(caracteres(btn_selecionar, 30) + 40)));
    EXPECT_THAT(btn_compactar->width(), testing::AllOf(testing::Ge(caracteres(btn_compactar, 40)),
                                                       testing::Le(caracteres(btn_compactar, 40) + 40)));
}

// The start button is its colour, flat: no bevel or gradient of the style over it.
TEST_F(janela, botao_de_iniciar_pintado_na_cor_dada)
{
    root->show();
    QApplication::processEvents();
    const QImage imagem = btn_compactar->grab().toImage();
    const QRgb ciano = qRgb(0x00, 0xbc, 0xd4) & RGB_MASK;
    int na_cor = 0;
    for (int y = 0; y < imagem.height(); ++y)
        for (int x = 0; x < imagem.width(); ++x) {
            const bool borda = y < 2 || x < 2 || y >= imagem.height() - 2 || x >= imagem.width() - 2;
            const QRgb p = imagem.pixel(x, y) & RGB_MASK;
            if (borda) {
                EXPECT_EQ(p, ciano) << x << "," << y;
            }
            na_cor += p == ciano;
        }
    EXPECT_GT(na_cor, imagem.width() * imagem.height() * 7 / 10);
}

TEST_F(janela, foco_no_botao_de_iniciar_se_ve)
{
    // A ring at least 3:1 against the cyan next to it, all around the button, while the button
    // keeps its colour; without the focus, no such pixels.
    root->show();
    QApplication::processEvents();
    const QRgb ciano = qRgb(0x00, 0xbc, 0xd4) & RGB_MASK;
    const auto pixels_do_anel = [&] {
        const QImage imagem = btn_compactar->grab().toImage();
        int linhas_com_anel = 0;
        for (int y = 0; y < imagem.height(); ++y) {
            bool no_anel = false;
            for (int x = 0; x < 8 && x < imagem.width(); ++x)
                no_anel = no_anel || teste::contraste(imagem.pixel(x, y) & RGB_MASK, ciano) >= 3.0;
            linhas_com_anel += no_anel;
        }
        return std::pair{linhas_com_anel, imagem};
    };
    EXPECT_EQ(pixels_do_anel().first, 0);
    btn_compactar->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const auto [linhas, imagem] = pixels_do_anel();
    // The left side of the ring runs down the button, but for its corners' few pixels.
    EXPECT_GE(linhas, imagem.height() - 10);
    EXPECT_EQ(imagem.pixel(1, 1) & RGB_MASK, ciano);
}

// Each button's text is drawn inside it, clear of its edges, at every scale the tests run at
// (QT_SCALE_FACTOR).
TEST_F(janela, texto_dos_botoes_cabe_neles)
{
    root->show();
    QApplication::processEvents();
    for (QPushButton* botao : {btn_selecionar, static_cast<QPushButton*>(btn_compactar)}) {
        SCOPED_TRACE(botao->text().toStdString());
        const QImage imagem = botao->grab().toImage();
        const QRgb fundo = imagem.pixel(imagem.width() / 2, 3);  // above the text
        // The columns where the text's ink is, the text being darker or lighter than the fill,
        // inside the frame the style may draw.
        const int moldura = static_cast<int>(std::ceil(2 * imagem.devicePixelRatio()));
        int primeira = imagem.width(), ultima = -1;
        for (int y = imagem.height() / 4; y < imagem.height() * 3 / 4; ++y)
            for (int x = moldura; x < imagem.width() - moldura; ++x)
                if (std::abs(qGray(imagem.pixel(x, y)) - qGray(fundo)) > 60) {
                    primeira = std::min(primeira, x);
                    ultima = std::max(ultima, x);
                }
        ASSERT_GE(ultima, 0);
        const int folga = moldura + static_cast<int>(2 * imagem.devicePixelRatio());
        EXPECT_GE(primeira, folga);
        EXPECT_LT(ultima, imagem.width() - folga);
    }
}

// Dark pixels: how much text an image shows.
int tinta(const QImage& imagem)
{
    int escuros = 0;
    for (int y = 0; y < imagem.height(); ++y)
        for (int x = 0; x < imagem.width(); ++x) escuros += qGray(imagem.pixel(x, y)) < 128;
    return escuros;
}

// A long name wraps at 480 pixels, between words or, for a word longer than the line, where the
// line ends: every character is drawn, as much ink as the text on one unbounded line.
TEST_F(janela, label_longo_quebra_em_480_pixels_e_mostra_o_nome_inteiro)
{
    root->show();
    const int uma_linha = label_origem->height();
    for (const std::string& nome : {std::string(60, 'a') + " " + std::string(60, 'b'), std::string(150, 'm')}) {
        SCOPED_TRACE(nome);
        selecionar({"/dados/" + nome, "/zips"});
        QApplication::processEvents();
        EXPECT_EQ(label_origem->width(), 480);
        EXPECT_GT(label_origem->height(), uma_linha);
        EXPECT_LT(label_destino->width(), 480);

        const qreal escala = label_origem->devicePixelRatioF();
        QImage numa_linha(QSize(label_origem->fontMetrics().horizontalAdvance(label_origem->text()) + 10, uma_linha) *
                              escala,
                          QImage::Format_RGB32);
        numa_linha.setDevicePixelRatio(escala);
        numa_linha.fill(label_origem->palette().color(QPalette::Window));
        QPainter pintor(&numa_linha);
        pintor.setFont(label_origem->font());
        pintor.setPen(label_origem->palette().color(QPalette::WindowText));
        pintor.drawText(QRectF(QPointF(0, 0), numa_linha.deviceIndependentSize()), Qt::AlignLeft | Qt::AlignVCenter, label_origem->text());
        pintor.end();
        const int esperada = tinta(numa_linha);
        EXPECT_NEAR(tinta(label_origem->grab().toImage()), esperada, esperada / 20);
    }
}

// A folder's name is shown as it is spelled, never read as markup.
struct nome_marcado {
    const char* nome;
    const char* pasta;
    friend void PrintTo(const nome_marcado& n, std::ostream* os) { *os << n.pasta; }
};

class label_mostra_o_nome_como_texto : public janela, public testing::WithParamInterface<nome_marcado> {
protected:
    // What a label holding `texto` as plain text draws, in the product label's place.
    static QImage desenho_em_texto_simples(const QLabel& modelo, const QString& texto)
    {
        QLabel simples(texto, modelo.parentWidget());
        simples.setTextFormat(Qt::PlainText);
        simples.setWordWrap(modelo.wordWrap());
        simples.setAlignment(modelo.alignment());
        simples.setContentsMargins(modelo.contentsMargins());
        simples.setFont(modelo.font());
        simples.resize(modelo.size());
        return simples.grab().toImage();
    }
};

TEST_P(label_mostra_o_nome_como_texto, nas_duas_labels)
{
    const std::string pasta = GetParam().pasta;
    selecionar({"/dados/" + pasta, "/zips/" + pasta});
    root->show();
    QApplication::processEvents();
    for (QLabel* label : {label_origem, label_destino}) {
        const QString esperado = QString::fromStdString((label == label_origem ? "Origem: " : "Destino: ") + pasta);
        EXPECT_EQ(label->text(), esperado);
        EXPECT_EQ(label->grab().toImage(), desenho_em_texto_simples(*label, esperado)) << label->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, label_mostra_o_nome_como_texto,
                         testing::Values(nome_marcado{"italico", "<i>x"}, nome_marcado{"entidades", "a&lt;b&gt;"},
                                         nome_marcado{"quebra_de_linha", "a<br>b"}),
                         [](const auto& linha) { return std::string(linha.param.nome); });

// Presses of "1. Selecionar Origem e Destino", each with the choosers' answers, and what is
// recorded and shown after them.
struct selecao {
    const char* nome;
    std::vector<std::vector<resposta>> pressoes;
    std::string origem, destino, label_origem, label_destino;
    std::size_t seletores_abertos;
    friend void PrintTo(const selecao& s, std::ostream* os) { *os << s.nome; }
};

class selecionar_pastas_pelos_dois_seletores : public janela, public testing::WithParamInterface<selecao> {};

TEST_P(selecionar_pastas_pelos_dois_seletores, guarda_as_pastas_e_mostra_os_nomes)
{
    const selecao& c = GetParam();
    for (const auto& p : c.pressoes) {
        respostas.assign(p.begin(), p.end());
        btn_selecionar->click();
    }
    EXPECT_EQ(pasta_origem_selecionada, c.origem);
    EXPECT_EQ(pasta_destino_selecionada, c.destino);
    EXPECT_EQ(label_origem->text().toStdString(), c.label_origem);
    EXPECT_EQ(label_destino->text().toStdString(), c.label_destino);
    ASSERT_EQ(titulos.size(), c.seletores_abertos);
    // Each press opens the origin's chooser, and the destination's only right after it.
    for (std::size_t i = 0; i < titulos.size(); ++i) {
        if (titulos[i] == titulo_escolha_destino) {
            EXPECT_TRUE(i > 0 && titulos[i - 1] == titulo_escolha_origem) << i;
        } else {
            EXPECT_EQ(titulos[i], titulo_escolha_origem) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , selecionar_pastas_pelos_dois_seletores,
    testing::Values(
        selecao{"os_dois_escolhidos", {{"/dados/fotos", "/backup/zips"}}, "/dados/fotos", "/backup/zips",
                "Origem: fotos", "Destino: zips", 2},
        selecao{"primeiro_cancelado", {{std::nullopt}}, "", "", "Origem: Nenhuma pasta selecionada.",
                "Destino: Nenhuma pasta selecionada.", 1},
        selecao{"segundo_cancelado", {{"/dados/fotos", std::nullopt}}, "", "", "Origem: Nenhuma pasta selecionada.",
                "Destino: Nenhuma pasta selecionada.", 2},
        selecao{"cancelar_depois_guarda_a_escolha_anterior",
                {{"/dados/fotos", "/backup/zips"}, {"/outra", std::nullopt}, {std::nullopt}}, "/dados/fotos",
                "/backup/zips", "Origem: fotos", "Destino: zips", 5},
        selecao{"nova_escolha_substitui_as_duas", {{"/a/um", "/b/dois"}, {"/c/tres", "/d/quatro"}}, "/c/tres",
                "/d/quatro", "Origem: tres", "Destino: quatro", 4},
        selecao{"raiz_e_mesma_pasta_sem_normalizar", {{"/", "/"}}, "/", "/", "Origem: ", "Destino: ", 2},
        selecao{"caminho_exatamente_como_veio", {{"/dados/./x/", "/dados//y"}}, "/dados/./x/", "/dados//y",
                "Origem: ", "Destino: y", 2}),
    [](const auto& linha) { return std::string(linha.param.nome); });

TEST_F(janela, compactar_lote_mostra_uma_caixa_por_pressao)
{
    teste::pasta_temporaria pasta;
    fs::create_directories(pasta / "vazia");
    fs::create_directories(pasta / "zips");
    for (const char* f : {"a", "b", "sub/c"}) teste::escrever_arquivo(pasta / "origem" / f, f);
    const std::string origem = (pasta / "origem").string(), zips = (pasta / "zips").string();
    const std::string sem_destino = (pasta / "nao_existe").string();

    struct caso {
        std::vector<resposta> escolha;  // empty: the folders are left as they are
        const char* limite;
        caixa_mensagem caixa;
    };
    const caso casos[] = {
        {{}, "20000", {desfecho::pastas_nao_escolhidas, "Selecione as pastas de origem e destino primeiro."}},
        {{origem, zips}, "abc", {desfecho::numero_invalido, "Informe um número válido maior que zero para o limite por ZIP."}},
        {{(pasta / "vazia").string(), zips}, "20000", {desfecho::nada_a_guardar, "Nenhum arquivo encontrado na pasta de origem."}},
        {{origem, zips}, " 2 ", {desfecho::sucesso,
                                 "Compactação concluída!\nTotal de arquivos compactados: 3\nTotal de arquivos ZIP criados: 2"}},
        {{origem, sem_destino}, "2", {desfecho::falhou,
                                      "Ocorreu um erro durante a compactação:\nNão foi possível gravar na pasta de destino \"" +
                                          sem_destino + "\": Arquivo ou pasta inexistente"}},
    };
    for (const caso& c : casos) {
        if (!c.escolha.empty()) {
            respostas.assign(c.escolha.begin(), c.escolha.end());
            btn_selecionar->click();
        }
        entry_limite->setText(QString::fromUtf8(c.limite));
        caixas.clear();
        btn_compactar->click();
        ASSERT_EQ(caixas.size(), 1u) << c.limite;
        EXPECT_EQ(caixas[0], c.caixa);
        EXPECT_EQ(entry_limite->text(), QString::fromUtf8(c.limite));  // left as typed
    }
    EXPECT_TRUE(fs::exists(pasta / "zips/arquivos_compactados_parte_2.zip"));
}

TEST_F(janela, return_num_botao_com_o_foco_o_pressiona)
{
    // Each button answers Return and Enter as it answers Space; Return in the entry does nothing.
    struct caso {
        const char* nome;
        std::function<QWidget*()> alvo;
        Qt::Key tecla;
        std::size_t seletores, caixas;
    };
    const caso casos[] = {
        {"Return em Selecionar", [] { return btn_selecionar; }, Qt::Key_Return, 2, 0},
        {"Enter em Selecionar", [] { return btn_selecionar; }, Qt::Key_Enter, 2, 0},
        {"Space em Selecionar", [] { return btn_selecionar; }, Qt::Key_Space, 2, 0},
        {"Return em INICIAR", [] { return btn_compactar; }, Qt::Key_Return, 0, 1},
        {"Space em INICIAR", [] { return btn_compactar; }, Qt::Key_Space, 0, 1},
        {"Return na entrada", [] { return entry_limite; }, Qt::Key_Return, 0, 0},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        respostas.assign({std::nullopt});  // the origin chooser is cancelled
        titulos.clear();
        caixas.clear();
        QTest::keyClick(c.alvo(), c.tecla);
        EXPECT_EQ(titulos.size(), c.seletores ? 1u : 0u);
        EXPECT_EQ(caixas.size(), c.caixas);
        EXPECT_EQ(entry_limite->text(), "20000");
    }
    EXPECT_FALSE(btn_selecionar->autoDefault() || btn_compactar->autoDefault());  // they look as before
}

// Typed digits replace the number when the entry has the focus at start and after Tab; a click
// places the caret as usual.
TEST_F(janela, leitor_de_tela_ouve_as_pastas_escolhidas_uma_vez)
{
    // With the focus back on the button after the choosers, its description says both folders;
    // once the focus moves on, it says nothing more.
    root->show();
    btn_selecionar->setFocus();
    QApplication::processEvents();
    const auto descricao = [] {
        return QAccessible::queryAccessibleInterface(btn_selecionar)->text(QAccessible::Description);
    };
    EXPECT_EQ(descricao(), QString());
    selecionar({"/dados/fotos", "/backup/zips"});
    EXPECT_EQ(descricao(), QStringLiteral("Origem: fotos; Destino: zips"));
    entry_limite->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(descricao(), QString());
    // A cancelled selection says nothing new.
    btn_selecionar->setFocus();
    selecionar({std::nullopt});
    EXPECT_EQ(descricao(), QString());
}

TEST_F(janela, digitar_na_entrada_substitui_o_numero)
{
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    EXPECT_EQ(QApplication::focusWidget(), entry_limite);
    QTest::keyClicks(entry_limite, "500");
    EXPECT_EQ(entry_limite->text(), "500");

    btn_compactar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(btn_compactar, Qt::Key_Tab);  // the chain goes round to the entry
    ASSERT_EQ(QApplication::focusWidget(), entry_limite);
    QTest::keyClicks(entry_limite, "7");
    EXPECT_EQ(entry_limite->text(), "7");

    btn_compactar->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(entry_limite, Qt::LeftButton, {}, entry_limite->rect().center());
    QTest::keyClicks(entry_limite, "1");
    EXPECT_EQ(entry_limite->text().size(), 2);
}

TEST_F(janela, a_entrada_tem_nome_e_rotulo_para_leitores_de_tela)
{
    QAccessibleInterface* entrada = QAccessible::queryAccessibleInterface(entry_limite);
    ASSERT_NE(entrada, nullptr);
    EXPECT_EQ(entrada->role(), QAccessible::EditableText);
    EXPECT_EQ(entrada->text(QAccessible::Name), "Quantidade de arquivos por ZIP: ");
    EXPECT_EQ(entrada->text(QAccessible::Value), "20000");
    QAccessibleInterface* rotulo = QAccessible::queryAccessibleInterface(frame_limite->findChild<QLabel*>());
    // The label is the entry's Label, which AT-SPI gives as the entry's labelled-by relation.
    const auto rotulada_por = entrada->relations(QAccessible::Label);
    ASSERT_EQ(rotulada_por.size(), 1);
    EXPECT_EQ(rotulada_por[0].first, rotulo);
}

// Runs `pergunta` on the window's thread; if it never returns, the watchdog ends the test run.
template <typename F>
auto com_vigia(const std::string& o_que, F pergunta)
{
    std::atomic<bool> respondeu = false;
    std::thread vigia([&] {
        for (int i = 0; i < 100 && !respondeu; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (respondeu) return;
        std::fprintf(stderr, "%s never returned\n", o_que.c_str());
        std::_Exit(1);
    });
    auto resposta = pergunta();
    respondeu = true;
    vigia.join();
    return resposta;
}

// Moving by words or sentences at the end of the text, as a screen reader does, must answer.
TEST_F(janela, texto_da_entrada_em_cada_posicao_responde)
{
    QAccessibleTextInterface* texto = QAccessible::queryAccessibleInterface(entry_limite)->textInterface();
    ASSERT_NE(texto, nullptr);
    struct caso {
        const char* digitado;
        int posicao;  // -1 the end, -2 the cursor (at the end after typing)
        QAccessible::TextBoundaryType limite;
        QString esperado;
        int inicio, fim;
    };
    const caso casos[] = {
        {"2000", 4, QAccessible::WordBoundary, "", 4, 4},
        {"2000", -1, QAccessible::WordBoundary, "", 4, 4},
        {"2000", -2, QAccessible::WordBoundary, "", 4, 4},
        {"2000", 4, QAccessible::SentenceBoundary, "", 4, 4},
        {"2000", 4, QAccessible::LineBoundary, "2000", 0, 4},  // the caret's line is the line
        {"2000", -2, QAccessible::LineBoundary, "2000", 0, 4},
        {"2000", 1, QAccessible::WordBoundary, "2000", 0, 4},
        {"12 34", 5, QAccessible::WordBoundary, "", 5, 5},
        {"12 34", 4, QAccessible::WordBoundary, "34", 3, 5},
        {"12 34", 0, QAccessible::SentenceBoundary, "12 34", 0, 5},
        {"", 0, QAccessible::WordBoundary, "", -1, -1},
    };
    for (const caso& c : casos) {
        const std::string o_que = "textAtOffset(" + std::to_string(c.posicao) + ", boundary " +
                                  std::to_string(c.limite) + ") on \"" + c.digitado + "\"";
        SCOPED_TRACE(o_que);
        entry_limite->setText(QString::fromUtf8(c.digitado));
        int inicio = -9, fim = -9;
        const QString resposta_dada = com_vigia(o_que, [&] { return texto->textAtOffset(c.posicao, c.limite, &inicio, &fim); });
        EXPECT_EQ(resposta_dada, c.esperado);
        EXPECT_EQ(inicio, c.inicio);
        EXPECT_EQ(fim, c.fim);
    }
}

// A screen reader builds what it says from the items at each offset and from the attribute
// runs: put together, each kind gives back exactly the entry's text, no character lost.
TEST_F(janela, o_leitor_de_tela_recompoe_o_texto_da_entrada)
{
    QAccessibleTextInterface* texto = QAccessible::queryAccessibleInterface(entry_limite)->textInterface();
    ASSERT_NE(texto, nullptr);
    const QString textos[] = {"20000", "12 34.5", "", QString("1234567890 ").repeated(40) + "fim"};
    for (const QString& digitado : textos) {
        SCOPED_TRACE(digitado.toStdString());
        entry_limite->setText(digitado);
        const int n = static_cast<int>(digitado.size());
        ASSERT_EQ(texto->characterCount(), n);

        // The distinct items met from the first offset to the end, in order, joined.
        const auto recomposto = [&](const char* nome, auto item_em) {
            QString junto;
            int fim_anterior = 0;
            for (int posicao = 0; posicao <= n; ++posicao) {
                int inicio = -9, fim = -9;
                const QString item = com_vigia(std::string(nome) + " at " + std::to_string(posicao),
                                               [&] { return item_em(posicao, &inicio, &fim); });
                if (item.isEmpty() || fim <= fim_anterior) continue;
                EXPECT_EQ(inicio, fim_anterior) << nome << " at " << posicao;
                EXPECT_EQ(item, digitado.mid(inicio, fim - inicio)) << nome << " at " << posicao;
                junto += item;
                fim_anterior = fim;
            }
            return junto;
        };
        for (const auto& [nome, limite] : {std::pair{"character", QAccessible::CharBoundary},
                                           std::pair{"word", QAccessible::WordBoundary},
                                           std::pair{"line", QAccessible::LineBoundary}}) {
            EXPECT_EQ(recomposto(nome, [&](int p, int* i, int* f) { return texto->textAtOffset(p, limite, i, f); }),
                      digitado)
                << nome;
        }
        // Attribute runs: the text of each run, from offset to offset.
        EXPECT_EQ(recomposto("attributes",
                             [&](int p, int* i, int* f) {
                                 texto->attributes(p, i, f);
                                 return texto->text(*i, *f);
                             }),
                  digitado);
        // And the line where the caret stands after typing, at the end.
        int inicio = -9, fim = -9;
        EXPECT_EQ(texto->textAtOffset(-2, QAccessible::LineBoundary, &inicio, &fim), digitado);
    }
}

// The real Qt dialogs, installed as at start-up: each is found as the modal widget over the
// window once it is open, read and closed from a timer.
class dialogos_qt_reais : public testing::Test {
protected:
    void SetUp() override
    {
        instalar_dialogos_qt();
        construir_janela();
        root->show();
    }
    void TearDown() override
    {
        delete root;
        root = nullptr;
    }

    // Runs `ler` on the modal widget that opens next, then closes it.
    static void ao_abrir(std::function<void(QDialog&)> ler)
    {
        auto* espera = new QTimer;
        espera->setInterval(10);
        QObject::connect(espera, &QTimer::timeout, [espera, ler] {
            auto* dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialogo) return;
            espera->stop();
            espera->deleteLater();
            ler(*dialogo);
            dialogo->reject();
        });
        espera->start();
    }
};

TEST_F(dialogos_qt_reais, caixa_modal_sobre_a_janela_com_titulo_texto_e_icone)
{
    struct caso {
        bool com_pastas;  // both set to an empty folder; else neither chosen
        const char* limite;
        const char* titulo;
        const char* texto;
        QMessageBox::Icon icone;
    };
    const caso casos[] = {
        {false, "20000", "Aviso", "Selecione as pastas de origem e destino primeiro.", QMessageBox::Warning},
        {true, "abc", "Erro", "Informe um número válido maior que zero para o limite por ZIP.", QMessageBox::Critical},
        {true, "10", "Aviso", "Nenhum arquivo encontrado na pasta de origem.", QMessageBox::Information},
    };
    teste::pasta_temporaria vazia;
    for (const caso& c : casos) {
        pasta_origem_selecionada = pasta_destino_selecionada = c.com_pastas ? vazia.caminho().string() : "";
        entry_limite->setText(QString::fromUtf8(c.limite));
        int abertas = 0;
        ao_abrir([&](QDialog& dialogo) {
            ++abertas;
            auto* caixa = qobject_cast<QMessageBox*>(&dialogo);
            ASSERT_NE(caixa, nullptr);
            EXPECT_EQ(caixa->parentWidget(), root);
            EXPECT_TRUE(caixa->isModal());
            EXPECT_EQ(caixa->windowTitle(), QString::fromUtf8(c.titulo));
            EXPECT_EQ(caixa->text(), QString::fromUtf8(c.texto));
            EXPECT_EQ(caixa->icon(), c.icone);
            EXPECT_EQ(caixa->standardButtons(), QMessageBox::Ok);
        });
        btn_compactar->setFocus();
        btn_compactar->click();  // returns once the box is closed
        EXPECT_EQ(abertas, 1) << c.limite;
        // The main window active again, the focus where it was.
        EXPECT_TRUE(QTest::qWaitForWindowActive(root));
        EXPECT_EQ(QApplication::focusWidget(), btn_compactar);
    }
}

TEST_F(dialogos_qt_reais, seletor_de_pasta_com_o_titulo_e_cancelado_nao_muda_nada)
{
    QString titulo;
    ao_abrir([&](QDialog& dialogo) {
        EXPECT_EQ(dialogo.parentWidget(), root);
        titulo = dialogo.windowTitle();
    });
    btn_selecionar->setFocus();
    btn_selecionar->click();
    EXPECT_TRUE(QTest::qWaitForWindowActive(root));
    EXPECT_EQ(QApplication::focusWidget(), btn_selecionar);
    EXPECT_EQ(titulo, QString::fromUtf8(titulo_escolha_origem));
    EXPECT_EQ(label_origem->text(), "Origem: Nenhuma pasta selecionada.");
    EXPECT_TRUE(pasta_origem_selecionada.empty());
}

TEST_F(dialogos_qt_reais, o_seletor_nao_guarda_nada_na_pasta_do_usuario)
{
    // Qt's chooser writes its history and last folder as it closes: into the process's own
    // folder, removed when it ends, and nothing into the user's.
    ao_abrir([](QDialog&) {});
    btn_selecionar->click();
    EXPECT_TRUE(QTest::qWaitForWindowActive(root));
    const QString guardado = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    EXPECT_TRUE(QFileInfo::exists(guardado)) << "the chooser wrote nowhere it was told to: " << guardado.toStdString();
    EXPECT_FALSE(guardado.startsWith(QDir::homePath() + u'/')) << guardado.toStdString();
}

class icone_da_janela : public testing::Test {
protected:
    void SetUp() override { anterior = QDir::currentPath(); }
    void TearDown() override
    {
        QDir::setCurrent(anterior);
        delete root;
        root = nullptr;
    }
    QString anterior;
    teste::pasta_temporaria pasta;
};

TEST_F(icone_da_janela, o_programa_empacotado_acha_o_seu_de_qualquer_pasta)
{
    QDir::setCurrent(QString::fromStdString(pasta.caminho().string()));
    construir_janela();
    EXPECT_EQ(icone, ":/pacote/icone.ico");
    ASSERT_FALSE(root->windowIcon().isNull());
    const QList<QSize> tamanhos = root->windowIcon().availableSizes();
    EXPECT_TRUE(tamanhos.contains(QSize(16, 16)) && tamanhos.contains(QSize(256, 256)));
}

TEST_F(icone_da_janela, sem_pacote_procura_so_na_pasta_atual_e_abre_sem_ele)
{
    tirar_recursos();
    const QString aqui = QString::fromStdString(pasta.caminho().string());
    QDir::setCurrent(aqui);
    construir_janela();
    EXPECT_EQ(icone, aqui + "/icone.ico");
    EXPECT_TRUE(root->windowIcon().isNull());
    EXPECT_EQ(label_origem->text(), "Origem: Nenhuma pasta selecionada.");
    delete root;

    fs::copy_file(fs::path(ZUMBRELO_ICONE), pasta / "icone.ico");
    construir_janela();
    EXPECT_FALSE(root->windowIcon().isNull());
    devolver_recursos();
}

TEST(traducoes, botoes_dos_dialogos_em_portugues)
{
    carregar_traducoes(*qApp);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
}

}  // namespace
}  // namespace zumbrelo
