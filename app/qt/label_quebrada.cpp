#include "label_quebrada.hpp"

namespace zumbrelo {

label_quebrada::label_quebrada(const QString& texto, int largura_quebra, int espaco_vertical)
    : QLabel(texto), largura_quebra_(largura_quebra)
{
    setTextFormat(Qt::PlainText);  // folder names are shown as spelled, never as markup
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContentsMargins(0, espaco_vertical, 0, espaco_vertical);
}

QSize label_quebrada::sizeHint() const
{
    const QMargins margens = contentsMargins();
    const int largura_texto = std::min(largura_quebra_, fontMetrics().horizontalAdvance(text()) + 1);
    const int largura = largura_texto + margens.left() + margens.right();
    return {largura, heightForWidth(largura)};
}

}  // namespace zumbrelo
