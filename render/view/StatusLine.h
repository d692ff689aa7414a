// The status line over the picture: the text, centred line by line, 13 px, Theme.muted, with
// 24 px of padding, at the bottom centre of the view. It takes no mouse input and draws
// nothing while the text is empty.
#pragma once

#include <QWidget>

namespace orbo {

class StatusLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int fontPixels = 13;
    static constexpr int padding = 24;

    explicit StatusLine(QWidget* parent);
    void setText(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace orbo
