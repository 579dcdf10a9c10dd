#include "janela.hpp"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cmath>

#include "botao_colorido.hpp"
#include "dialogos.hpp"
#include "entrada_acessivel.hpp"
#include "execucao_lote.hpp"
#include "label_quebrada.hpp"
#include "pastas_escolhidas.hpp"
#include "resource_path.hpp"
#include "selecao_pastas.hpp"

namespace zumbrelo {

QWidget* root = nullptr;
QString icone;
QLabel* label_origem = nullptr;
QLabel* label_destino = nullptr;
QWidget* frame_limite = nullptr;
QLineEdit* entry_limite = nullptr;
QWidget* frame_selecao = nullptr;
QPushButton* btn_selecionar = nullptr;
QPushButton* btn_compactar = nullptr;

namespace {

// Places `widget` centred at its natural size in the column, with this much space to its
// left and right and above and below.
void empilhar(QBoxLayout* coluna, QWidget* widget, int espaco_lados, int espaco_acima_abaixo)
{
    auto* faixa = new QHBoxLayout;
    faixa->setContentsMargins(espaco_lados, espaco_acima_abaixo, espaco_lados, espaco_acima_abaixo);
    faixa->addWidget(widget, 0, Qt::AlignHCenter);
    coluna->addLayout(faixa);
}

QHBoxLayout* linha_de(QWidget* frame, int espaco_lados)
{
    auto* linha = new QHBoxLayout(frame);
    linha->setContentsMargins(espaco_lados, 0, espaco_lados, 0);
    linha->setSpacing(0);
    return linha;
}

// Widths given in characters of the widget's own font, a character being as wide as the digit
// "0", the average-character unit of text widgets (a font's mean advance is narrower than its
// capitals and digits: 30 of it leave "1. Selecionar Origem e Destino" no room). The style's
// padding and frame come on top, as they do around the widget's own text.
int texto_em_caracteres(const QWidget* widget, int caracteres)
{
    return static_cast<int>(std::ceil(caracteres * QFontMetricsF(widget->font(), widget).horizontalAdvance(u'0')));
}

void largura_em_caracteres(QPushButton* botao, int caracteres)
{
    const int em_volta = botao->sizeHint().width() - botao->fontMetrics().horizontalAdvance(botao->text());
    botao->setFixedWidth(texto_em_caracteres(botao, caracteres) + em_volta);
}

void largura_em_caracteres(QLineEdit* entrada, int caracteres)
{
    // QLineEdit's own size hint is 17 "x" wide plus its margins and frame.
    const int em_volta = entrada->sizeHint().width() - 17 * entrada->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    entrada->setFixedWidth(texto_em_caracteres(entrada, caracteres) + em_volta);
}

// Return (or Enter) on a focused button presses it, as Space does. Qt's push buttons take it
// only as a dialog's default button, which would change how they look.
class retorno_pressiona : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() != QEvent::KeyPress) return false;
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if ((tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) ||
            (tecla->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        static_cast<QPushButton*>(objeto)->click();
        return true;
    }
};

// After a selection the focus is back on the button that opened the choosers, and a screen
// reader says the chosen folders with it, as the button's description: once, as it is dropped
// when the focus leaves the button.
class descricao_ate_sair : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() == QEvent::FocusOut) static_cast<QWidget*>(objeto)->setAccessibleDescription({});
        return false;
    }
};

// To assistive technologies the main window is a window (a frame on AT-SPI), as any
// top-level window is; a plain widget would be a filler.
QAccessibleInterface* janela_acessivel(const QString&, QObject* objeto)
{
    return objeto != nullptr && objeto == root ? new QAccessibleWidget(root, QAccessible::Window) : nullptr;
}

}  // namespace

void construir_janela()
{
    pasta_origem_selecionada.clear();
    pasta_destino_selecionada.clear();

    instalar_entradas_acessiveis();
    static const bool janela_instalada = [] {
        QAccessible::installFactory(janela_acessivel);
        return true;
    }();
    (void)janela_instalada;
    // A window of fixed size offers no maximise, as a fixed dialog doesn't.
    root = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    root->setWindowTitle(QStringLiteral("Zumbrelo de Arquivos em Lote"));
    root->setFixedSize(500, 300);

    // When the icon file can't be found or read, the window simply opens without it.
    icone = resource_path(QStringLiteral("icone.ico"));
    const QIcon imagem(icone);
    if (!imagem.availableSizes().isEmpty()) root->setWindowIcon(imagem);

    auto* coluna = new QVBoxLayout(root);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);

    label_origem = new label_quebrada(QStringLiteral("Origem: Nenhuma pasta selecionada."), 480, 5);
    empilhar(coluna, label_origem, 10, 0);
    label_destino = new label_quebrada(QStringLiteral("Destino: Nenhuma pasta selecionada."), 480, 5);
    empilhar(coluna, label_destino, 10, 0);

    frame_limite = new QWidget;
    empilhar(coluna, frame_limite, 0, 10);
    QHBoxLayout* linha_limite = linha_de(frame_limite, 0);
    auto* label_limite = new QLabel(QStringLiteral("Quantidade de arquivos por ZIP: "));
    linha_limite->addWidget(label_limite);
    entry_limite = new QLineEdit;
    // The label names the entry for assistive technologies (and gives the labelled-by relation).
    label_limite->setBuddy(entry_limite);
    largura_em_caracteres(entry_limite, 10);
    entry_limite->setText(QStringLiteral("20000"));
    // The entry has the focus at start: typing replaces the number, as in a dialog's field.
    // Qt selects the text itself when the focus comes by Tab.
    entry_limite->selectAll();
    linha_limite->addWidget(entry_limite);

    frame_selecao = new QWidget;
    empilhar(coluna, frame_selecao, 0, 10);
    btn_selecionar = new QPushButton(QStringLiteral("1. Selecionar Origem e Destino"));
    largura_em_caracteres(btn_selecionar, 30);
    linha_de(frame_selecao, 10)->addWidget(btn_selecionar);
    QObject::connect(btn_selecionar, &QPushButton::clicked, [] { selecionar_pastas(); });

    btn_compactar = new botao_colorido(QStringLiteral("2. INICIAR Compactação em LOTE"), QColor(QStringLiteral("#00bcd4")),
                                       QColor(QStringLiteral("#0097a7")), QColor(QStringLiteral("white")));
    btn_compactar->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    largura_em_caracteres(btn_compactar, 40);
    empilhar(coluna, btn_compactar, 0, 15);
    QObject::connect(btn_compactar, &QPushButton::clicked, [] { compactar_lote(); });

    auto* retorno = new retorno_pressiona(root);
    btn_selecionar->installEventFilter(retorno);
    btn_compactar->installEventFilter(retorno);
    btn_selecionar->installEventFilter(new descricao_ate_sair(root));

    coluna->addStretch();  // what is left over stays below the last widget
}

void selecionar_pastas()
{
    if (!escolher_origem_e_destino()) return;
    atualizar_labels_pastas();
    btn_selecionar->setAccessibleDescription(label_origem->text() + QStringLiteral("; ") + label_destino->text());
}

void atualizar_labels_pastas()
{
    label_origem->setText(QString::fromStdString(texto_label_origem()));
    label_destino->setText(QString::fromStdString(texto_label_destino()));
}

void compactar_lote()
{
    // Runs on the event loop's thread: the window is frozen until the box appears.
    mostrar_caixa(executar_lote(pasta_origem_selecionada, pasta_destino_selecionada, entry_limite->text().toStdString()));
}

}  // namespace zumbrelo
