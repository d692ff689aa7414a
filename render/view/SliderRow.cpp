/*
 * Binds a row of widgets to one double setting in SettingsStore. The store is the only source of
 * truth: a slider move writes the key, and the store's changed signal for that key calls refresh,
 * which sets both the slider and the value text from the stored value. Colours come from the
 * palette and the slider's draw opacity, so dimming is a recolouring. alignRowColumns works after
 * the rows are built: it measures every marked label and every row's widest value text under a
 * root, then gives each of them one shared width.
 */
#include "render/view/SliderRow.h"

#include "render/Theme.h"
#include "render/view/PanelParts.h"
#include "render/view/ValueSlider.h"
#include "store/SettingsStore.h"

#include <QHBoxLayout>
#include <algorithm>

namespace orbo {

SliderRow::SliderRow(SettingsStore& settings, const char* key, Range range, const QString& label, TextFn text,
                     Look look, QWidget* parent)
    : QWidget(parent), settings_(settings), key_(key), text_(std::move(text)),
      lookValueWidth_(look.valueWidth) {
    // Naming the row after its key lets code find it with findChild by key.
    setObjectName(QString::fromLatin1(key));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    label_ = panel::newRowLabel(label, look.labelPixels, this);

    slider_ = new ValueSlider(range.minimum, range.maximum, this);
    slider_->setAccessibleName(label);

    value_ = new QLabel(this);
    value_->setFont(panel::monospaced(look.valuePixels));
    value_->setFixedWidth(look.valueWidth);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addWidget(slider_, 1, Qt::AlignVCenter);
    layout->addWidget(value_, 0, Qt::AlignVCenter);

    applyColours();
    // The text is not set here; it changes only when the store's changed signal comes back through
    // refresh.
    connect(slider_, &ValueSlider::moved, this, [this](double v) { settings_.setValue(key_, v); });
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& changed) {
        // The store reports every key, so only a change to this row's key refreshes it.
        if (changed == QLatin1String(key_)) refresh();
    });
    refresh();
}

double SliderRow::value() const {
    return settings_.finiteReal(key_);
}

void SliderRow::refresh() {
    const double v = value();
    slider_->setValue(v);
    // With no text function the value box stays empty.
    value_->setText(text_ ? text_(v) : QString());
}

int SliderRow::widestValueText() const {
    int widest = lookValueWidth_;
    if (!text_) return widest;
    const QFontMetrics metrics(value_->font());
    const double from = slider_->minimum(), to = slider_->maximum();
    // The loop takes 201 evenly spaced samples, with both ends included; for a 0 to 1 range that
    // is 0, 0.005, 0.01 and so on up to 1. The result is the widest of those texts or the look's
    // own width, whichever is larger.
    for (int i = 0; i <= 200; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(text_(from + (to - from) * i / 200.0)));
    return widest;
}

void SliderRow::setValueWidth(int width) {
    value_->setFixedWidth(width);
}

void SliderRow::setDimmed(bool dimmed) {
    if (dimmed == dimmed_) return;
    dimmed_ = dimmed;
    // Dimmed by colour rather than by an opacity effect, which would cost an off-screen
    // copy of the row on every frame of the picture below.
    slider_->setEnabled(!dimmed);
    // Clicks and drags on a dimmed row go through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, dimmed);
    applyColours();
}

void SliderRow::applyColours() {
    // Dimming scales the alpha of the text and muted colours and of the slider's drawing to 0.4.
    const double opacity = dimmed_ ? 0.4 : 1.0;
    const QColor text = render::Theme::qcolor(render::Theme::text, opacity),
                 muted = render::Theme::qcolor(render::Theme::muted, opacity);
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(QPalette::WindowText, text);
    label_->setPalette(labelPalette);
    QPalette valuePalette = value_->palette();
    valuePalette.setColor(QPalette::WindowText, muted);
    value_->setPalette(valuePalette);
    slider_->setDrawOpacity(opacity);
}

void alignRowColumns(QWidget& root) {
    // A first pass finds the widest label hint, starting from 86; only then can a second pass give
    // every label that width.
    int labelWidth = panel::labelWidth;
    QList<QWidget*> labels;
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (panel::isRowLabel(widget)) {
            labels << widget;
            labelWidth = std::max(labelWidth, widget->sizeHint().width());
        }
    for (QWidget* label : labels)
        label->setFixedWidth(labelWidth);
    const auto rows = root.findChildren<SliderRow*>();
    // Starting at 0 is enough, because each row's widestValueText is already at least its look's
    // value width.
    int valueWidth = 0;
    for (const SliderRow* row : rows)
        valueWidth = std::max(valueWidth, row->widestValueText());
    for (SliderRow* row : rows)
        row->setValueWidth(valueWidth);
}

} // namespace orbo
