// The unlock card's password entry: a masked single line that keeps what is typed only in a
// SecretBuffer (never in a QString), shows one dot per character, submits on Return or Enter
// and takes the keyboard focus whenever the saver asks for it. It offers nothing to input
// methods, the clipboard or accessibility tools, and takes every shortcut while it has the
// focus, so a key typed into it can only ever become part of the password. Dead keys and the
// Compose key work as in any X program (ComposeKeys), without an input method.
//
//   auto* field = new PasswordField(clock, saver.card().focusTick(), card); // asks for the focus
//                                                   // at 0.05, 0.3 and 0.8 s
//   field->setFocusTick(saver.card().focusTick()); // a new tick asks again after 0.02 s
//   connect(field, &PasswordField::submitted, ...);  // Return or Enter
//   field->handOver([&](auth::SecretBuffer& s) { return saver.submitPassword(s); });
#pragma once

#include "audio/Clock.h"
#include "saver/ComposeKeys.h"
#include "saver/auth/SecretBuffer.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace orbo {

class PasswordField : public QWidget {
    Q_OBJECT
public:
    static constexpr int fieldWidth = 260;
    static constexpr int fieldHeight = 26;
    static constexpr int fontPixels = 15;
    static constexpr char16_t maskCharacter = u'\u2022';
    static constexpr double focusTries[] = {0.05, 0.3, 0.8};
    static constexpr double focusTickDelay = 0.02;
    // Longer input is not kept (no account password is this long).
    static constexpr std::size_t maxBytes = 1024;

    PasswordField(Clock& clock, qint64 focusTick, QWidget* parent = nullptr);
    ~PasswordField() override;

    // Characters typed so far: what the mask shows.
    int length() const { return length_; }
    // Wipes what was typed.
    void clear();
    // Offers the typed password to `take`, which may move it away (the field is then empty) or
    // leave it (nothing was started with it).
    void handOver(const std::function<bool(auth::SecretBuffer&)>& take);
    // The saver's focusTick: a value this field has not acted on yet asks for the focus.
    void setFocusTick(qint64 tick);
    qint64 lastTick() const { return lastTick_; }
    // Makes the field's window active and the field its focus, if the field is on screen.
    void takeFocus();

    QSize sizeHint() const override { return {fieldWidth, fieldHeight}; }

signals:
    void submitted();
    void edited();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void askForFocusAfter(double seconds);
    void appendTyped(const QString& text);
    void typeKey(QKeyEvent* event);

    Clock& clock_;
    auth::SecretBuffer secret_;
    ComposeKeys compose_;
    int length_ = 0;
    qint64 lastTick_;
    std::vector<std::unique_ptr<ClockTimer>> focusAsks_;
    QTimer caretBlink_;
    bool caretOn_ = false;
};

} // namespace orbo
