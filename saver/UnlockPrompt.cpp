// The unlock card's look, its two actions and its dragging.
#include "saver/UnlockPrompt.h"

#include "render/Theme.h"
#include "saver/PasswordField.h"
#include "saver/SaverManager.h"
#include "store/SettingsStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace orbo {

namespace {

// Used for both the message line and the notice line; only the check note gets the theme's muted
// colour instead.
const QColor messageColour = QColor::fromRgbF(1.0f, 0.55f, 0.55f);
const QColor strokeColour = QColor::fromRgbF(0.61f, 0.43f, 1.0f, 0.6f);
const QColor cardFill = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.78f);

// Copies the given font and sets an exact pixel size and weight, so every line's size below is
// fixed in pixels rather than in points.
QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A filled padlock, drawn at the height of the title's text.
class LockSymbol : public QWidget {
public:
    // The drawing below uses this 11 by 14 box directly: the shackle spans x 2.8 to 8.2, and the
    // body fills x 0.5 to 10.5, y 6.2 to 13.8.
    explicit LockSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(11, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = render::Theme::qcolor(render::Theme::text);
        painter.setPen(QPen(ink, 1.8));
        painter.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(2.8, 7);
        shackle.lineTo(2.8, 4.4);
        // The arc starts at the rectangle's left point (180°) and sweeps -180°, clockwise over the
        // top, ending at its right point x 8.2; the right leg then drops to y 7, inside the body.
        shackle.arcTo(QRectF(2.8, 1, 5.4, 6.4), 180, -180);
        shackle.lineTo(8.2, 7);
        painter.drawPath(shackle);
        // The body is filled without an outline, so its edges sit exactly on the rectangle and
        // cover the shackle's lower ends.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(0.5, 6.2, 10, 7.6), 1.6, 1.6);
    }
};

QLabel* textLine(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter);
    // Plain text, so message, notice and PAM lines are shown as given and never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* button(const QString& title, const QFont& font, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFont(font);
    b->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the password field
    b->setCursor(Qt::ArrowCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: rgb(232,234,237); background: rgba(255,255,255,38);"
                                    " border: 1px solid rgba(255,255,255,50); border-radius: 5px;"
                                    " padding: 3px 14px; }"
                                    "QPushButton:pressed { background: rgba(255,255,255,80); }"));
    return b;
}

} // namespace

UnlockPrompt::UnlockPrompt(SaverManager& saver, SettingsStore& settings, Clock& clock, QWidget* parent)
    : QWidget(parent), saver_(saver), settings_(settings) {
    // Qt does not fill the background first, so only the translucent rounded card painted in
    // paintEvent covers the view behind it.
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    build(clock);
    connect(&saver_.card(), &UnlockCardModel::messageChanged, this, &UnlockPrompt::refreshLines);
    connect(&saver_.card(), &UnlockCardModel::noticeChanged, this, &UnlockPrompt::refreshLines);
    connect(&saver_.card(), &UnlockCardModel::checkNoteChanged, this, &UnlockPrompt::refreshLines);
    // A new wrongTick clears whatever is typed, after a wrong password.
    connect(&saver_.card(), &UnlockCardModel::wrongTickChanged, this, [this] { field_->clear(); });
    // The field is handed the model's new count; it also gets the current count at construction in
    // build.
    connect(&saver_.card(), &UnlockCardModel::focusTickChanged, this,
            [this] { field_->setFocusTick(saver_.card().focusTick()); });
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(keys::unlockOffsetX) || key == QLatin1String(keys::unlockOffsetY)) place();
    });
    // The parent is watched so a resize of the view re-places the card (see eventFilter).
    if (parent) parent->installEventFilter(this);
    // Shows the model's current lines at once, since the model may have been set before this card
    // was made.
    refreshLines();
}

UnlockPrompt::~UnlockPrompt() = default;

void UnlockPrompt::build(Clock& clock) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    // The card's size follows its contents' size hint, so refreshLines' adjustSize grows or
    // shrinks it as lines appear or vanish.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addStretch();
    title->addWidget(new LockSymbol(this), 0, Qt::AlignVCenter);
    title->addWidget(textLine(QStringLiteral("Enter your password to unlock"),
                              sizedFont(font(), 13, QFont::DemiBold),
                              render::Theme::qcolor(render::Theme::text), this));
    title->addStretch();
    column->addLayout(title);

    field_ = new PasswordField(clock, saver_.card().focusTick(), this);
    column->addWidget(field_, 0, Qt::AlignHCenter);
    connect(field_, &PasswordField::submitted, this, &UnlockPrompt::submit);

    // Builds the message, notice and check-note labels in that order, each wrapped at the field's
    // width, so long texts add height rather than width.
    for (QLabel** line : {&message_, &notice_, &checkNote_}) {
        const QColor colour =
            line == &checkNote_ ? render::Theme::qcolor(render::Theme::muted) : messageColour;
        *line = textLine(QString(), sizedFont(font(), 11), colour, this);
        (*line)->setWordWrap(true);
        (*line)->setFixedWidth(PasswordField::fieldWidth);
        column->addWidget(*line, 0, Qt::AlignHCenter);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    QPushButton* cancelButton = button(QStringLiteral("Cancel"), sizedFont(font(), 12), this);
    QPushButton* unlockButton = button(QStringLiteral("Unlock"), sizedFont(font(), 12), this);
    connect(cancelButton, &QPushButton::clicked, this, &UnlockPrompt::cancel);
    // Unlock and the field's submitted signal both go to submit.
    connect(unlockButton, &QPushButton::clicked, this, &UnlockPrompt::submit);
    buttons->addWidget(cancelButton);
    buttons->addWidget(unlockButton);
    buttons->addStretch();
    column->addLayout(buttons);

    column->addWidget(textLine(QStringLiteral("Drag this box to move it"), sizedFont(font(), 9),
                               render::Theme::qcolor(render::Theme::muted), this),
                      0, Qt::AlignHCenter);
}

// An empty line is hidden and takes no space; the size then changes, and place is called because
// homePosition depends on the card's size.
void UnlockPrompt::refreshLines() {
    message_->setText(saver_.card().message());
    message_->setVisible(!saver_.card().message().isEmpty());
    notice_->setText(saver_.card().notice());
    notice_->setVisible(!saver_.card().notice().isEmpty());
    checkNote_->setText(saver_.card().checkNote());
    checkNote_->setVisible(!saver_.card().checkNote().isEmpty());
    adjustSize();
    place();
}

// Returns empty while the line is hidden, that is, while the model's message is empty.
QString UnlockPrompt::message() const {
    return message_->isHidden() ? QString() : message_->text();
}

QString UnlockPrompt::notice() const {
    return notice_->isHidden() ? QString() : notice_->text();
}

QString UnlockPrompt::checkNote() const {
    return checkNote_->isHidden() ? QString() : checkNote_->text();
}

void UnlockPrompt::submit() {
    // The field passes its buffer to submitPassword, which moves the secret out; it returns false
    // when no card is shown, a check is running, or the password is empty.
    field_->handOver([this](auth::SecretBuffer& password) { return saver_.submitPassword(password); });
}

void UnlockPrompt::cancel() {
    // The field is cleared before hidePrompt(true), which also holds off reopening the card for
    // the cancel hold-off.
    field_->clear();
    saver_.hidePrompt(true);
}

// ---- where the card sits -------------------------------------------------------------------

QPoint UnlockPrompt::homePosition() const {
    const QWidget* view = parentWidget();
    // Without a parent there is nothing to centre in, so the origin is used.
    if (!view) return {};
    // The larger of the hint and the current size; for a 1920x1080 view and a 320x200 card the
    // home is (800, 790).
    const QSize card = sizeHint().expandedTo(size());
    return {(view->width() - card.width()) / 2, view->height() - bottomPadding - card.height()};
}

QPointF UnlockPrompt::offset() const {
    // The live drag translation is zero except while a drag is under way.
    return QPointF(settings_.finiteReal(keys::unlockOffsetX), settings_.finiteReal(keys::unlockOffsetY)) +
           drag_;
}

void UnlockPrompt::place() {
    const QPointF at = QPointF(homePosition()) + offset();
    move(at.toPoint());
}

bool UnlockPrompt::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// ---- dragging ------------------------------------------------------------------------------

void UnlockPrompt::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a drag; any earlier drag translation is dropped.
    if (event->button() != Qt::LeftButton) return;
    pressAt_ = event->globalPosition();
    dragging_ = false;
    drag_ = {};
    event->accept();
}

void UnlockPrompt::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    const QPointF translation = event->globalPosition() - *pressAt_;
    // The threshold is checked only until dragging starts: a move of (6, 8) is 10 px and starts
    // it, and it then continues even if the pointer returns near the press point.
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < dragThreshold) return;
    dragging_ = true;
    // The translation is only shown here; the stored offsets change on release.
    drag_ = translation;
    place();
    event->accept();
}

void UnlockPrompt::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return;
    if (dragging_) {
        const QPointF translation = event->globalPosition() - *pressAt_;
        const QPointF stored(settings_.finiteReal(keys::unlockOffsetX),
                             settings_.finiteReal(keys::unlockOffsetY));
        // drag_ is cleared before the offsets are stored, so a place() in between never adds the
        // translation on top of an offset that already includes it.
        drag_ = {};
        settings_.setValue(keys::unlockOffsetX, stored.x() + translation.x());
        settings_.setValue(keys::unlockOffsetY, stored.y() + translation.y());
        settings_.sync();
    }
    // A click without a drag ends here too, leaving the stored offsets unchanged.
    pressAt_.reset();
    dragging_ = false;
    drag_ = {};
    place();
    event->accept();
}

// ---- the look --------------------------------------------------------------------------------

void UnlockPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px stroke lies on pixel centres instead of being half clipped
    // at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardFill);
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
    // The outline is drawn over the fill along the same rounded rectangle.
    QPen stroke(strokeColour, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    stroke.setMiterLimit(10);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
}

} // namespace orbo
