#pragma once

#include <QLabel>

namespace zumbrelo {

// A plain-text label as wide as its text up to a wrap width, past which its lines wrap, left-aligned;
// with some space above and below the text.
class label_quebrada : public QLabel {
public:
    label_quebrada(const QString& texto, int largura_quebra, int espaco_vertical);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int largura_quebra_;
};

}  // namespace zumbrelo
