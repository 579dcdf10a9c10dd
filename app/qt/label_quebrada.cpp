/*
 * Draws wrapped plain text through its own QTextLayout instead of QLabel's painting. dispor is the
 * one place where lines are broken and placed; heightForWidth measures with it and paintEvent
 * draws with it, so the height reported to the layout matches what is painted for the same width.
 * sizeHint picks the width first and derives the height from it.
 */
#include "label_quebrada.hpp"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zumbrelo {

label_quebrada::label_quebrada(const QString& texto, int largura_quebra, int espaco_vertical)
    : QLabel(texto), largura_quebra_(largura_quebra)
{
    setTextFormat(Qt::PlainText);  // folder names are shown as spelled, never as markup
    setWordWrap(true);              // its height follows its width
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContentsMargins(0, espaco_vertical, 0, espaco_vertical);
}

qreal label_quebrada::dispor(QTextLayout& linhas, int largura) const
{
    linhas.setText(text());
    linhas.setFont(font());
    QTextOption opcao(Qt::AlignLeft);
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    linhas.setTextOption(opcao);
    // Lines a leading apart, each on a whole pixel, as the painter places wrapped text.
    const qreal entrelinha = fontMetrics().leading();
    qreal altura = -entrelinha;
    linhas.beginLayout();
    for (QTextLine linha = linhas.createLine(); linha.isValid(); linha = linhas.createLine()) {
        linha.setLineWidth(largura);
        altura = std::ceil(altura + entrelinha);
        linha.setPosition({0, altura});
        altura += linha.height();
    }
    linhas.endLayout();
    return altura;
}

int label_quebrada::heightForWidth(int largura) const
{
    const QMargins margens = contentsMargins();
    QTextLayout linhas;
    const qreal altura = dispor(linhas, largura - margens.left() - margens.right());
    return static_cast<int>(std::ceil(altura)) + margens.top() + margens.bottom();
}

QSize label_quebrada::sizeHint() const
{
    const QMargins margens = contentsMargins();
    // The advance comes in whole pixels, so the extra one keeps a text a fraction wider from
    // wrapping. With a wrap width of 300, an advance of 120 gives 121 and one of 500 gives 300.
    const int largura_texto = std::min(largura_quebra_, fontMetrics().horizontalAdvance(text()) + 1);
    const int largura = largura_texto + margens.left() + margens.right();
    return {largura, heightForWidth(largura)};
}

void label_quebrada::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    QTextLayout linhas;
    const qreal altura = dispor(linhas, area.width());
    QPainter pintor(this);
    pintor.setPen(palette().color(foregroundRole()));
    linhas.draw(&pintor, QPointF(area.left(), area.top() + (area.height() - altura) / 2));
}

}  // namespace zumbrelo
