/*
 * The status line's widget starts hidden, shows itself only while it has text, and paints that
 * text word-wrapped, centred at the bottom of its rectangle inset by the padding, in the muted
 * theme colour, letting mouse input through to what lies below.
 */
#include "render/view/StatusLine.h"

#include "render/Theme.h"

#include <QPainter>

namespace orbo {

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void StatusLine::setText(const QString& text) {
    text_ = text;
    setVisible(!text_.isEmpty());
    update();
}

void StatusLine::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(fontPixels);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(render::Theme::qcolor(render::Theme::muted));
    const QRect area = rect().adjusted(padding, padding, -padding, -padding);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, text_);
}

} // namespace orbo
