// The row types of the audio settings panel: a labelled pop-up choice that writes its item's
// tag when the user picks one, and the panel's checkboxes, both drawn in the look of the
// controls (a translucent fill with a violet outline; violet when ticked or highlighted).
#pragma once

#include "settings/PanelTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <vector>

namespace orbo::panel {

// A pop-up choice. Its items are replaced only when they change, so an open pop-up is left
// alone by unrelated updates; the wheel scrolls the panel instead of changing the choice.
class PopupChoice : public QComboBox {
    Q_OBJECT
public:
    explicit PopupChoice(const QString& label, QWidget* parent = nullptr);

    // Shows the items and selects the one tagged current (none when no item has that tag).
    void setChoices(const std::vector<Choice>& choices, const QVariant& current);
    const std::vector<Choice>& choices() const { return choices_; }
    QStringList titles() const;
    // The tag of the shown item, or an invalid QVariant when none is shown.
    QVariant currentTag() const;
    // Picks the item with this title, as a user would (tests).
    bool pick(const QString& title);

    void showPopup() override;

signals:
    // The user picked the item tagged tag.
    void chosen(const QVariant& tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::vector<Choice> choices_;
};

// The row of a pop-up: the label (12 points, in the panel's label column), then the pop-up,
// 8 points apart. The pop-up carries the label as its accessible name.
QWidget* newChoiceRow(const QString& label, PopupChoice* choice, QWidget* parent = nullptr);

// A checkbox of the panel: a rounded box, violet with a white tick when ticked, and a 12-point
// label that wraps onto further lines where the column is too narrow for it in one.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int box = 14;
    static constexpr int gap = 6; // between the box and the label

    explicit CheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    // The first line's height (the box's or the text's), and the top of the text within it.
    int lineHeight() const;
    int textTop() const { return (lineHeight() - fontMetrics().height()) / 2; }
    QRect textRect(int width) const;
};

QCheckBox* newCheckBox(const QString& text, QWidget* parent = nullptr);

} // namespace orbo::panel
