// One labelled slider bound to a double setting: the label in a fixed-width box, a continuous
// slider over a closed range, and the value as text in a fixed-width box on the right. Moving
// the slider writes the setting at once; a change of the setting from anywhere moves the
// slider and the text. alignRowColumns lines up the rows of a panel in one set of columns.
//
//     SliderRow row(settings, keys::lobeSep, {0, 1}, "Separation", controls::percentText,
//                   SliderRow::overlayLook);
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

namespace orbo {

class SettingsStore;
class ValueSlider;

class SliderRow : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double minimum;
        double maximum;
    };
    // Font sizes and the narrowest value box, in points; 8 points between the three parts.
    // The label's box is the panel's label column (panel::labelWidth, or wider).
    struct Look {
        int labelPixels;
        int valuePixels;
        int valueWidth;
    };
    static constexpr Look overlayLook{11, 10, 50}; // the style sliders of the controls
    static constexpr Look panelLook{12, 11, 52};   // the rows of the audio settings panel

    using TextFn = std::function<QString(double)>;

    SliderRow(SettingsStore& settings, const char* key, Range range, const QString& label, TextFn text,
              Look look, QWidget* parent = nullptr);

    const char* key() const { return key_; }
    double value() const;
    QString valueText() const { return value_->text(); }
    ValueSlider& slider() { return *slider_; }

    // Drawn at 40 % opacity and taking no input (the panel's "Hold at" while the limiter is off).
    void setDimmed(bool dimmed);
    bool dimmed() const { return dimmed_; }

    // The width the value texts need over the whole range (sampled), at least the look's box.
    int widestValueText() const;
    void setValueWidth(int width);

    // Re-reads the setting.
    void refresh();

private:
    void applyColours();

    SettingsStore& settings_;
    const char* key_;
    TextFn text_;
    QLabel* label_;
    ValueSlider* slider_;
    QLabel* value_;
    int lookValueWidth_;
    bool dimmed_ = false;
};

// Lines up the rows under root in one set of columns: every row label (of pop-up rows and
// slider rows, see panel::markRowLabel) in a box as wide as the widest of them needs, at least
// panel::labelWidth, and every slider's value in a box as wide as the widest value text of any
// row needs, so all sliders start and end at the same place.
void alignRowColumns(QWidget& root);

} // namespace orbo
