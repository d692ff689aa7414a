// The unlock card: the small dark card over the main display view that asks for the account
// password while the locked saver shows it. A lock and "Enter your password to unlock", the
// password field, the message line (and the notice when the system box could not be shown),
// Cancel and Unlock, and "Drag this box to move it". It rests horizontally centred with its
// bottom edge 90 px above the view's, moved by the offsets stored in "unlockOffsetX" and
// "unlockOffsetY"; a drag of 10 px or more moves it and stores the new offsets.
//
// It lives exactly while the saver's promptShown is true (UnlockPromptHost makes and removes
// it), so every card starts with an empty field.
#pragma once

#include <QLabel>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace orbo {

class Clock;
class PasswordField;
class SaverManager;
class SettingsStore;

class UnlockPrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int bottomPadding = 90;
    static constexpr int padding = 16;
    static constexpr int spacing = 10;
    static constexpr int cornerRadius = 12;
    static constexpr double dragThreshold = 10.0;

    // parent: the main display view, which the card positions itself in.
    UnlockPrompt(SaverManager& saver, SettingsStore& settings, Clock& clock, QWidget* parent);
    ~UnlockPrompt() override;

    PasswordField* field() const { return field_; }
    // Where the card rests before any offset, in its parent.
    QPoint homePosition() const;
    // The stored offset plus a drag in progress.
    QPointF offset() const;
    QString message() const;
    QString notice() const;
    QString checkNote() const;

    // The card's two actions.
    void submit();
    void cancel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(Clock& clock);
    void refreshLines();
    void place();

    SaverManager& saver_;
    SettingsStore& settings_;
    PasswordField* field_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* checkNote_ = nullptr;
    std::optional<QPointF> pressAt_; // global position where the pointer went down
    QPointF drag_;                   // translation of a drag in progress
    bool dragging_ = false;
};

} // namespace orbo
