#pragma once

#include <QLabel>

class QTextLayout;

namespace zumbrelo {

// A plain-text label as wide as its text up to a wrap width, past which its lines wrap, left-aligned;
// with some space above and below the text. Lines break between words, and a word longer than
// a line (a folder name without blanks) breaks where the line ends, so that it is seen whole.
class label_quebrada : public QLabel {
public:
    label_quebrada(const QString& texto, int largura_quebra, int espaco_vertical);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] int heightForWidth(int largura) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Lays the text out in `linhas`, `largura` pixels wide; gives the height of its lines.
    qreal dispor(QTextLayout& linhas, int largura) const;

    int largura_quebra_;
};

}  // namespace zumbrelo
