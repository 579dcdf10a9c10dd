#include "botao_colorido.hpp"

#include <QPen>
#include <QRectF>
#include <QStylePainter>

namespace zumbrelo {

const QColor botao_colorido::cor_foco = QColor(0x00, 0x1F, 0x24);

botao_colorido::botao_colorido(const QString& texto, QColor fundo, QColor fundo_pressionado, QColor cor_texto)
    : QPushButton(texto), fundo_(fundo), fundo_pressionado_(fundo_pressionado), cor_texto_(cor_texto)
{
    // The palette says the same, for whoever reads the button's colours.
    QPalette cores = palette();
    cores.setColor(QPalette::Button, fundo_);
    cores.setColor(QPalette::ButtonText, cor_texto_);
    setPalette(cores);
}

void botao_colorido::paintEvent(QPaintEvent*)
{
    QStylePainter pintor(this);
    pintor.fillRect(rect(), isDown() ? fundo_pressionado_ : fundo_);
    pintor.setPen(cor_texto_);
    pintor.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    // The focus as a solid ring two pixels wide, of a near-black that stands out 7.5:1 against
    // the cyan, where the style's one-pixel ring of a lighter cyan would barely show.
    if (hasFocus()) {
        pintor.setPen(QPen(cor_foco, 2));
        pintor.setBrush(Qt::NoBrush);
        pintor.drawRect(QRectF(rect()).adjusted(4, 4, -4, -4));
    }
}

}  // namespace zumbrelo
