#pragma once

#include <QColor>
#include <QPushButton>

namespace zumbrelo {

// A push button drawn flat in its own colours, as the Windows front end draws its button:
// the background exactly the colour given (a darker shade while pressed), the text centred
// in the text colour, the focus shown by a solid ring of cor_foco. A style's bevel or gradient
// would change the colour the button is meant to have.
class botao_colorido : public QPushButton {
public:
    botao_colorido(const QString& texto, QColor fundo, QColor fundo_pressionado, QColor cor_texto);

    // The focus ring's colour, which stands out at least 3:1 against the background given.
    static const QColor cor_foco;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fundo_;
    QColor fundo_pressionado_;
    QColor cor_texto_;
};

}  // namespace zumbrelo
