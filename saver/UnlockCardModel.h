// What the unlock card shows and is asked to do, as the unlock flow sets it: the message line
// ("Checking...", "That password did not work."), the notice of a problem meant for the card,
// what the password check's PAM stack said besides its verdict (one a line), and two counters:
// a new wrongTick clears the typed password, a new focusTick gives the field the keyboard again.
// Every assignment notifies, also of an unchanged value. Main thread only.
#pragma once

#include <QObject>
#include <QString>

namespace orbo {

class UnlockCardModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& message() const { return message_; }
    void setMessage(const QString& text);
    const QString& notice() const { return notice_; }
    void setNotice(const QString& text);
    const QString& checkNote() const { return checkNote_; }
    void setCheckNote(const QString& text);
    qint64 wrongTick() const { return wrongTick_; }
    void countWrong();
    qint64 focusTick() const { return focusTick_; }
    void askForFocus();

signals:
    void messageChanged();
    void noticeChanged();
    void checkNoteChanged();
    void wrongTickChanged();
    void focusTickChanged();

private:
    QString message_;
    QString notice_;
    QString checkNote_;
    qint64 wrongTick_ = 0;
    qint64 focusTick_ = 0;
};

} // namespace orbo
