// The masked password entry: typing into a SecretBuffer, the dots, and the focus requests.
#include "saver/PasswordField.h"

#include "render/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace orbo {

namespace {

// A key event's text is heap memory that the event and its copies share (a ShortcutOverride
// and the press itself carry the same string). Overwriting it where it lies keeps the typed
// character from lingering in freed memory once Qt lets go of the event.
void wipeEventText(const QKeyEvent& event) {
    QString text = event.text();
    if (text.isEmpty() || !text.data_ptr().isMutable()) return; // static text is no one's key
    auth::wipeBytes(const_cast<QChar*>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
}

// UTF-8 bytes of one code point into out (at least 4 bytes); the count.
int encodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

bool isTypable(char32_t cp) {
    return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
}

} // namespace

PasswordField::PasswordField(Clock& clock, qint64 focusTick, QWidget* parent)
    : QWidget(parent), clock_(clock), lastTick_(focusTick) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false); // no input method sees the keys
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFixedSize(fieldWidth, fieldHeight);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(QStringLiteral("Password"));
    QFont font = this->font();
    font.setPixelSize(fontPixels);
    setFont(font);
    caretBlink_.setInterval(qMax(200, QApplication::cursorFlashTime() / 2));
    connect(&caretBlink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        update();
    });
    for (double delay : focusTries)
        askForFocusAfter(delay);
}

PasswordField::~PasswordField() = default; // the SecretBuffer wipes itself

void PasswordField::clear() {
    compose_.reset();
    secret_.clear();
    length_ = 0;
    update();
}

void PasswordField::handOver(const std::function<bool(auth::SecretBuffer&)>& take) {
    take(secret_);
    if (secret_.empty()) length_ = 0;
    update();
}

void PasswordField::setFocusTick(qint64 tick) {
    if (tick == lastTick_) return;
    lastTick_ = tick;
    askForFocusAfter(focusTickDelay);
}

void PasswordField::askForFocusAfter(double seconds) {
    focusAsks_.push_back(clock_.after(seconds, [this] { takeFocus(); }));
}

void PasswordField::takeFocus() {
    QWidget* top = window();
    if (!top || !top->isVisible() || !isVisible()) return;
    top->raise();
    top->activateWindow();
    // A window that got the X focus while it was being re-created (the kiosk changing level)
    // is the focus window for Qt's window layer but not the active window for its widgets, and
    // no new focus event comes to mend that: the field would take typing but never show it has
    // the focus. Tell the widgets what the window layer already knows.
    if (QGuiApplication::focusWindow() == top->windowHandle() && QApplication::activeWindow() != top) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(top);
        QT_WARNING_POP
    }
    setFocus(Qt::OtherFocusReason);
}

bool PasswordField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Every key is the field's while it has the focus: no shortcut of the window fires.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PasswordField::keyPressEvent(QKeyEvent* event) {
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    char composed[ComposeKeys::maxBytes];
    // Every key goes through the compose sequences first, Return and Backspace too: a key that
    // breaks a sequence is swallowed, as in every X program.
    const ComposeKeys::Result step =
        shortcut ? ComposeKeys::Result::pass : compose_.feed(event->nativeVirtualKey(), composed);
    if (step == ComposeKeys::Result::composed) {
        QString text = QString::fromUtf8(composed);
        appendTyped(text);
        auth::wipeBytes(text.data(), std::size_t(text.size()) * sizeof(QChar));
    } else if (step == ComposeKeys::Result::pass) {
        typeKey(event);
    }
    auth::wipeBytes(composed, sizeof composed);
    wipeEventText(*event);
    event->accept();
    caretOn_ = true;
    update();
}

void PasswordField::typeKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit submitted();
        break;
    case Qt::Key_Backspace:
        secret_.removeLastCharacter();
        if (length_ > 0) --length_;
        emit edited();
        break;
    default:
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) appendTyped(event->text());
        break;
    }
}

void PasswordField::keyReleaseEvent(QKeyEvent* event) {
    wipeEventText(*event);
    event->accept();
}

void PasswordField::appendTyped(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text[++i].unicode());
        if (!isTypable(cp)) continue;
        char bytes[4];
        const int count = encodeUtf8(cp, bytes);
        if (secret_.size() + std::size_t(count) <= maxBytes) {
            secret_.append(bytes, std::size_t(count));
            ++length_;
        }
        auth::wipeBytes(bytes, sizeof bytes);
    }
    emit edited();
}

void PasswordField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    caretOn_ = true;
    caretBlink_.start();
    update();
}

void PasswordField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    caretBlink_.stop();
    caretOn_ = false;
    update();
}

QVariant PasswordField::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) return false;
    return {}; // no surrounding text, no selection: nothing of the password leaves the field
}

void PasswordField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
    painter.setBrush(QColor(30, 33, 38));
    painter.drawRoundedRect(box, 5, 5);

    const QRect textArea = rect().adjusted(8, 0, -8, 0);
    painter.setClipRect(textArea);
    const QFontMetrics metrics(font());
    qreal caretX = textArea.left();
    if (length_ == 0) {
        painter.setPen(render::Theme::qcolor(render::Theme::muted));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Password"));
    } else {
        // The dots that fit, the newest ones when there are more.
        const int dotWidth = qMax(1, metrics.horizontalAdvance(QChar(maskCharacter)));
        const int shown = qMin(length_, qMax(1, (textArea.width() - 2) / dotWidth));
        const QString dots(shown, QChar(maskCharacter));
        painter.setPen(render::Theme::qcolor(render::Theme::text));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, dots);
        caretX = textArea.left() + metrics.horizontalAdvance(dots);
    }
    if (hasFocus() && caretOn_) {
        painter.setPen(QPen(render::Theme::qcolor(render::Theme::text), 1));
        const qreal half = metrics.height() / 2.0;
        const qreal mid = rect().center().y() + 0.5;
        painter.drawLine(QPointF(caretX + 0.5, mid - half + 2), QPointF(caretX + 0.5, mid + half - 2));
    }
}

} // namespace orbo
