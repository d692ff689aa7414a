// The row types of the audio settings panel: a labelled pop-up choice that writes its item's
// tag when the user picks one, and the panel's checkboxes.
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
    void wheelEvent(QWheelEvent* event) override;

private:
    std::vector<Choice> choices_;
};

// The row of a pop-up: the label (12 points, in a box 86 points wide), then the pop-up,
// 8 points apart. The pop-up carries the label as its accessible name.
QWidget* newChoiceRow(const QString& label, PopupChoice* choice, QWidget* parent = nullptr);

// A checkbox with a 12-point label.
QCheckBox* newCheckBox(const QString& text, QWidget* parent = nullptr);

} // namespace orbo::panel
