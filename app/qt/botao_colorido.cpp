#include "botao_colorido.hpp"

#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace zumbrelo {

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
    if (hasFocus()) {
        QStyleOptionFocusRect foco;
        foco.initFrom(this);
        foco.rect = rect().adjusted(3, 3, -3, -3);
        foco.backgroundColor = fundo_;
        pintor.drawPrimitive(QStyle::PE_FrameFocusRect, foco);
    }
}

}  // namespace zumbrelo
