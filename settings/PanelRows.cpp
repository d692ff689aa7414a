/*
 * Draws and sizes the panel's own pop-up choice and checkbox widgets. PopupChoice keeps a list of
 * choices, each a title with a tag, and shows the titles. It emits chosen with the tag when an
 * item is activated, while setChoices rebuilds or reselects without emitting anything. CheckBox
 * wraps its label and reports a height for a given width, so layouts can give wrapped text room.
 * newChoiceRow puts a label and a PopupChoice side by side.
 */
#include "settings/PanelRows.h"

#include "render/Theme.h"
#include "render/ThemePalette.h"
#include "render/view/ControlsLog.h"
#include "render/view/PanelParts.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QWheelEvent>
#include <algorithm>

namespace orbo::panel {

using namespace render;

namespace {

// The rounded shape of a control, half a pixel in so its one-pixel outline stays sharp.
QPainterPath roundedShape(const QRectF& rect, double radius) {
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return shape;
}

QPen outlinePen(bool focus) {
    // With focus the outline is the full accent colour at 1.5 pixels; otherwise it is the accent
    // at 80 percent opacity and 1 pixel.
    return QPen(Theme::qcolor(Theme::accentLine, focus ? 1.0 : 0.8), focus ? 1.5 : 1);
}

} // namespace

PopupChoice::PopupChoice(const QString& label, QWidget* parent) : QComboBox(parent) {
    setAccessibleName(label);
    setFont(sized(font(), 12));
    // Sized for at least 8 characters; it grows sideways in its row but keeps a fixed height.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // The list is a window of its own: it takes the panel's colours and font whatever the
    // desktop's, so the current item is highlighted in violet.
    view()->window()->setPalette(Theme::qtPalette());
    view()->setPalette(Theme::qtPalette());
    view()->setStyleSheet(Theme::popupOutline());
    view()->setFont(font());
    // activated fires for a user's choice (or pick), not for setCurrentIndex, and out-of-range
    // indexes are dropped.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(choices_.size())) emit chosen(choices_[index].tag);
    });
}

void PopupChoice::setChoices(const std::vector<Choice>& choices, const QVariant& current) {
    // Blocks every signal of the combo box, so rebuilding or reselecting emits neither
    // currentIndexChanged nor chosen.
    const QSignalBlocker quiet(this);
    // Items are rebuilt only when the list has changed, so a refresh with the same list just moves
    // the selection.
    if (choices != choices_) {
        choices_ = choices;
        clear();
        for (const Choice& choice : choices_)
            addItem(choice.title);
    }
    int index = -1;
    for (int i = 0; i < int(choices_.size()); ++i)
        if (choices_[i].tag == current) {
            index = i;
            break;
        }
    // A current tag that matches no choice leaves index -1: no item is selected and the text is
    // empty.
    setCurrentIndex(index);
}

QStringList PopupChoice::titles() const {
    QStringList titles;
    for (const Choice& choice : choices_)
        titles << choice.title;
    return titles;
}

QVariant PopupChoice::currentTag() const {
    const int index = currentIndex();
    return index >= 0 && index < int(choices_.size()) ? choices_[index].tag : QVariant();
}

bool PopupChoice::pick(const QString& title) {
    // Matches the first item with exactly that title; an unknown title returns false and changes
    // nothing.
    const int index = titles().indexOf(title);
    if (index < 0) return false;
    setCurrentIndex(index);
    // Emitting activated runs the same path as a user's choice, so chosen carries the tag.
    emit activated(index);
    return true;
}

void PopupChoice::showPopup() {
    QComboBox::showPopup();
    // The item rectangles are logged in global coordinates only when debug output of the controls
    // category is on.
    if (!lcControls().isDebugEnabled()) return;
    const QAbstractItemView* list = view();
    for (int i = 0; i < count(); ++i) {
        const QRect item = list->visualRect(model()->index(i, modelColumn()));
        qCDebug(lcControls).noquote() << "pop-up" << accessibleName() << "item" << itemText(i) << "at"
                                      << QRect(list->viewport()->mapToGlobal(item.topLeft()), item.size());
    }
}

void PopupChoice::paintEvent(QPaintEvent*) {
    // The look of an unlit button of the controls, the choice on the left, a chevron on the right.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled pop-up is drawn at 40 percent opacity, the same as the checkbox.
    if (!isEnabled()) painter.setOpacity(0.4);
    const QPainterPath shape = roundedShape(rect(), 8);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.55f));
    if (underMouse()) painter.fillPath(shape, QColor(255, 255, 255, 18));
    painter.setPen(outlinePen(hasFocus()));
    painter.drawPath(shape);
    const int chevronRoom = 24;
    // The text keeps 10 pixels on the left and 24 on the right for the chevron, and is elided at
    // the right when it is longer.
    const QRect textBox = rect().adjusted(10, 0, -chevronRoom, 0);
    painter.setPen(Theme::qcolor(Theme::text));
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, textBox.width()));
    // The chevron's point sits in the middle of the 24-pixel space, 2 pixels below the vertical
    // centre, and each arm rises 4 pixels.
    const QPointF tip(width() - chevronRoom / 2.0, height() / 2.0 + 2);
    QPainterPath chevron;
    chevron.moveTo(tip + QPointF(-4, -4));
    chevron.lineTo(tip);
    chevron.lineTo(tip + QPointF(4, -4));
    painter.setPen(QPen(Theme::qcolor(Theme::muted), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

void PopupChoice::wheelEvent(QWheelEvent* event) {
    // Ignored, so wheel scrolling passes on to the parent and cannot change the choice while the
    // panel is scrolled past it.
    event->ignore();
}

QWidget* newChoiceRow(const QString& label, PopupChoice* choice, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(newRowLabel(label, 12, row), 0, Qt::AlignVCenter);
    // The choice is reparented into the row, so it can be created without a parent.
    choice->setParent(row);
    // The label keeps its own width and the pop-up takes the rest of the row.
    layout->addWidget(choice, 1, Qt::AlignVCenter);
    return row;
}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setFont(sized(font(), 12));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets a layout call heightForWidth and give a wrapped label more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect CheckBox::textRect(int width) const {
    const int left = box + gap;
    // The very tall rectangle (1 << 20) leaves the height unlimited, so the measured rect covers
    // every wrapped line; the width is at least 1.
    return fontMetrics().boundingRect(QRect(left, 0, std::max(width - left, 1), 1 << 20),
                                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
}

QSize CheckBox::sizeHint() const {
    // The preferred size is the whole label on one line.
    return {box + gap + fontMetrics().horizontalAdvance(text()) + 1, lineHeight()};
}

QSize CheckBox::minimumSizeHint() const {
    // As narrow as its longest word.
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    // Keeps the one-line height; the extra lines come from heightForWidth.
    return {box + gap + widest + 1, sizeHint().height()};
}

int CheckBox::lineHeight() const {
    // At least box + 2, so the box fits even with a small font.
    return std::max(box + 2, fontMetrics().height());
}

int CheckBox::heightForWidth(int width) const {
    // The wrapped text's height measured from textTop, never less than one line.
    return std::max(lineHeight(), textTop() + textRect(width).height());
}

void CheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.4);
    // The box centred on the first line of the label.
    const QRectF square(1, (lineHeight() - box) / 2.0, box, box);
    const QPainterPath shape = roundedShape(square, 3);
    if (isChecked()) {
        painter.fillPath(shape, Theme::qcolor(Theme::accent));
        QPainterPath tick;
        // The tick's points are fractions of the box, so the tick scales with the box size.
        tick.moveTo(square.left() + square.width() * 0.22, square.top() + square.height() * 0.52);
        tick.lineTo(square.left() + square.width() * 0.42, square.top() + square.height() * 0.72);
        tick.lineTo(square.left() + square.width() * 0.78, square.top() + square.height() * 0.28);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    } else {
        // An unchecked box brightens while it is pressed.
        painter.fillPath(shape, QColor(255, 255, 255, isDown() ? 40 : 20));
        painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        painter.setPen(outlinePen(false));
        // The focus ring is drawn 1.5 pixels outside the box with a larger radius.
        painter.drawPath(roundedShape(square.adjusted(-1.5, -1.5, 1.5, 1.5), 4));
    }
    painter.setPen(Theme::qcolor(Theme::text));
    painter.drawText(QRect(box + gap, textTop(), width() - box - gap, height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
}

QCheckBox* newCheckBox(const QString& text, QWidget* parent) {
    return new CheckBox(text, parent);
}

} // namespace orbo::panel
