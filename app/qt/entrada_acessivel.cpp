#include "entrada_acessivel.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zumbrelo {
namespace {

class entrada_acessivel : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit entrada_acessivel(QLineEdit* entrada) : QAccessibleWidget(entrada, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType tipo) override
    {
        if (tipo == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (tipo == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(tipo);
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? entrada()->text() : QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& texto) override
    {
        if (t == QAccessible::Value) entrada()->setText(texto);
    }
    QAccessible::State state() const override
    {
        QAccessible::State estado = QAccessibleWidget::state();
        estado.editable = !entrada()->isReadOnly();
        estado.readOnly = entrada()->isReadOnly();
        estado.selectableText = true;
        return estado;
    }

    // The text, its cursor and its selection, as the line edit has them.
    QString text(int inicio, int fim) const override { return entrada()->text().mid(inicio, fim - inicio); }
    int characterCount() const override { return static_cast<int>(entrada()->text().size()); }
    int cursorPosition() const override { return entrada()->cursorPosition(); }
    void setCursorPosition(int posicao) override { entrada()->setCursorPosition(posicao); }
    int selectionCount() const override { return entrada()->hasSelectedText() ? 1 : 0; }
    void selection(int indice, int* inicio, int* fim) const override
    {
        *inicio = *fim = 0;
        if (indice != 0 || !entrada()->hasSelectedText()) return;
        *inicio = entrada()->selectionStart();
        *fim = entrada()->selectionEnd();
    }
    void addSelection(int inicio, int fim) override { setSelection(0, inicio, fim); }
    void removeSelection(int indice) override
    {
        if (indice == 0) entrada()->deselect();
    }
    void setSelection(int, int inicio, int fim) override { entrada()->setSelection(inicio, fim - inicio); }
    // No attributes anywhere: the whole text is one run. A screen reader builds its line from
    // the runs, so an empty run would lose the character it stands on.
    QString attributes(int, int* inicio, int* fim) const override
    {
        *inicio = 0;
        *fim = characterCount();
        return {};
    }
    int offsetAtPoint(const QPoint& ponto) const override
    {
        return entrada()->cursorPositionAt(entrada()->mapFromGlobal(ponto));
    }
    QRect characterRect(int posicao) const override
    {
        // The line edit draws its text from the left of its contents, one line high.
        QStyleOptionFrame opcao;
        opcao.initFrom(entrada());
        const QRect conteudo = entrada()->style()->subElementRect(QStyle::SE_LineEditContents, &opcao, entrada())
                                   .marginsRemoved(entrada()->textMargins());
        const QFontMetrics medidas = entrada()->fontMetrics();
        const QString texto = entrada()->text();
        const int x = conteudo.x() + medidas.horizontalAdvance(texto.left(posicao));
        const QRect caractere(x, conteudo.y() + (conteudo.height() - medidas.height()) / 2,
                              medidas.horizontalAdvance(texto.mid(posicao, 1)), medidas.height());
        return QRect(entrada()->mapToGlobal(caractere.topLeft()), caractere.size());
    }
    void scrollToSubstring(int, int fim) override { entrada()->setCursorPosition(fim); }

    QString textAtOffset(int posicao, QAccessible::TextBoundaryType tipo, int* inicio, int* fim) const override
    {
        // -2 is the cursor and -1 the end, by the interface's convention.
        const int fim_do_texto = characterCount();
        if (posicao == -2) posicao = cursorPosition();
        if (posicao == -1) posicao = fim_do_texto;
        const bool sem_volta = tipo == QAccessible::WordBoundary || tipo == QAccessible::SentenceBoundary;
        if (sem_volta && posicao == fim_do_texto && fim_do_texto > 0) {
            *inicio = *fim = posicao;
            return {};
        }
        return QAccessibleTextInterface::textAtOffset(posicao, tipo, inicio, fim);
    }

    // Editing through the assistive technology, as typing would.
    void deleteText(int inicio, int fim) override { replaceText(inicio, fim, {}); }
    void insertText(int posicao, const QString& texto) override { replaceText(posicao, posicao, texto); }
    void replaceText(int inicio, int fim, const QString& texto) override
    {
        entrada()->setText(entrada()->text().replace(inicio, fim - inicio, texto));
    }

private:
    QLineEdit* entrada() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* fabrica(const QString&, QObject* objeto)
{
    auto* entrada = qobject_cast<QLineEdit*>(objeto);
    if (entrada == nullptr || entrada->echoMode() != QLineEdit::Normal) return nullptr;
    return new entrada_acessivel(entrada);
}

}  // namespace

void instalar_entradas_acessiveis()
{
    static const bool instalada = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)instalada;
}

}  // namespace zumbrelo
