/*
 * Builds the settings panels' small widgets from the theme's colours. Each label gets plain text,
 * a pixel-sized font derived from its own, and its colour through the palette's WindowText role.
 * Notes are pinned to the panel column and report the height their wrapped text needs at that
 * width. Row labels carry a "rowLabel" dynamic property that isRowLabel reads back, which is how
 * alignRowColumns finds them later. The divider paints itself as a faint white line, and
 * PlainButton draws its own text and a focus underline with no frame.
 */
#include "render/view/PanelParts.h"

#include "render/Theme.h"

#include <QFontDatabase>
#include <QPainter>

namespace orbo::panel {

QColor mutedColour() {
    return render::Theme::qcolor(render::Theme::muted);
}

QColor textColour() {
    return render::Theme::qcolor(render::Theme::text);
}

QColor redColour() {
    return render::Theme::qcolor(render::Theme::red);
}

QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont monospaced(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

Note::Note(const QString& text, int pixels, const QColor& colour, QWidget* parent) : QLabel(text, parent) {
    // Only the pixel size changes here; the weight falls back to QFont::Normal and the family
    // stays the widget's own.
    setFont(sized(font(), pixels));
    setWordWrap(true);
    // Plain text keeps a '<' or '&' in a message from being read as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFixedWidth(columnWidth);
    // With a Minimum vertical policy the layout may give the note more height than its hint, but
    // never less.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

QSize Note::sizeHint() const {
    // An empty note asks for zero height, so it takes no room until a text is set; otherwise
    // heightForWidth measures the wrapped lines at the full column width.
    return {columnWidth, text().isEmpty() ? 0 : heightForWidth(columnWidth)};
}

Note* newNote(const QString& text, int pixels, const QColor& colour, QWidget* parent) {
    return new Note(text, pixels, colour, parent);
}

Note* newHelpText(const QString& text, QWidget* parent) {
    return newNote(text, 10, mutedColour(), parent);
}

QLabel* newHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(sized(label->font(), 11, QFont::DemiBold));
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, mutedColour());
    label->setPalette(palette);
    return label;
}

namespace {
class Divider : public QWidget {
public:
    using QWidget::QWidget;
    // Only the height of 1 counts, because newDivider sets the width to Expanding.
    QSize sizeHint() const override { return {10, 1}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // White at alpha 40 of 255 shows as a faint grey line over the dark panel.
        painter.fillRect(rect(), QColor(255, 255, 255, 40));
    }
};
} // namespace

QLabel* newRowLabel(const QString& text, int pixels, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(sized(label->font(), pixels));
    label->setTextFormat(Qt::PlainText);
    // This width is only the starting column; alignRowColumns may later widen every marked label
    // to the widest one.
    label->setFixedWidth(labelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    markRowLabel(label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColour());
    label->setPalette(palette);
    return label;
}

void markRowLabel(QWidget* widget) {
    widget->setProperty("rowLabel", true);
}

bool isRowLabel(const QWidget* widget) {
    // An unmarked widget has no such property, and the invalid QVariant converts to false.
    return widget->property("rowLabel").toBool();
}

QWidget* newDivider(QWidget* parent) {
    auto* line = new Divider(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

PlainButton::PlainButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFont(sized(font(), 11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab reaches the button but a click does not take focus.
    setFocusPolicy(Qt::TabFocus);
}

QSize PlainButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The extra 2 pixels in each direction leave room around the text, including the bottom pixel
    // row where the focus underline goes.
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = mutedColour();
    // The text is muted and turns to the primary text colour only while the button is held down.
    if (isDown()) colour = textColour();
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        // Keyboard focus is shown by a 1-pixel line in accentLine at 80 % along the bottom edge.
        painter.setPen(QPen(render::Theme::qcolor(render::Theme::accentLine, 0.8), 1));
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
}

} // namespace orbo::panel
