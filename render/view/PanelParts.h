// The small pieces the controls panel and the audio settings panel are built from: help
// texts and notes, section headings, row labels, dividers and plain borderless text buttons,
// all in the panel's dark look (sizes are points, i.e. Qt logical pixels).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

namespace orbo::panel {

// The width of the panel's column: 330 points less 12 points of padding on each side.
inline constexpr int columnWidth = 306;
// The narrowest box of a row's label ("Input", "Display level", "Spin speed"); the rows of a
// panel share one, wider where a label needs it (alignRowColumns in SliderRow.h).
inline constexpr int labelWidth = 86;

// Secondary text (Theme.muted), the panel's primary text (Theme.text), warnings (Theme.red).
QColor mutedColour();
QColor textColour();
QColor redColour();

// A font of the given pixel size and weight, from the widget's own (the system font).
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal);
// The system's monospaced font at the given pixel size.
QFont monospaced(int pixels);

// A wrapping text across the panel's column, always as tall as its lines need (its height is
// never cut short): help texts and notes.
class Note : public QLabel {
    Q_OBJECT
public:
    Note(const QString& text, int pixels, const QColor& colour, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};
Note* newNote(const QString& text, int pixels, const QColor& colour, QWidget* parent = nullptr);
// A help text: 10 points, Theme.muted.
Note* newHelpText(const QString& text, QWidget* parent = nullptr);
// A section heading: 11 points semibold, Theme.muted ("AUDIO INPUT", "RIBBON").
QLabel* newHeading(const QString& text, QWidget* parent = nullptr);
// The label of a row (a pop-up's, a slider's): the given pixel size, Theme.text, in a box of
// labelWidth points, left-aligned and vertically centred.
QLabel* newRowLabel(const QString& text, int pixels, QWidget* parent = nullptr);
// Puts a widget in the panel's label column ("Start now" under "Start after"): it is as wide
// as the column, and the column at least as wide as it needs.
void markRowLabel(QWidget* widget);
bool isRowLabel(const QWidget* widget);
// A thin horizontal line across the panel.
QWidget* newDivider(QWidget* parent = nullptr);

// A borderless text button, 11 points semibold, Theme.muted ("Reset", "Forget").
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orbo::panel
