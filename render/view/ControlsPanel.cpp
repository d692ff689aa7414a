/*
 * Builds the framed settings panel that the overlay scrolls: a vertical layout holds an optional
 * widget on top, set by setTop, and two style sections, of which refresh shows only the one for
 * the stored style. A change of the style setting re-runs refresh. The panel paints its own
 * translucent rounded frame and reports the pointer entering and leaving through hoverChanged.
 */
#include "render/view/ControlsPanel.h"

#include "render/StylePicture.h"
#include "render/Theme.h"
#include "render/stored/StoredPicture.h"
#include "render/view/SliderRow.h"
#include "render/view/StyleSections.h"
#include "store/SettingsStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orbo {

ControlsPanel::ControlsPanel(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("controlsPanel"));
    setFixedWidth(frameWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    // Width is fixed; the height follows the layout's needs as sections show or hide.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    lobes_ = controls::newSectionWidget(settings_, controls::lobeSection(), this);
    ribbon_ = controls::newSectionWidget(settings_, controls::ribbonSection(), this);
    layout->addWidget(lobes_);
    layout->addWidget(ribbon_);
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(keys::knobWaveStyle)) refresh();
    });
    alignRowColumns(*this);
    refresh();
}

void ControlsPanel::setTop(QWidget* top) {
    if (top_ == top) return;
    // The earlier top widget is deleted here, so a replaced top must not be used afterwards.
    delete top_;
    top_ = top;
    // Index 0 puts it above both style sections.
    if (top) static_cast<QVBoxLayout*>(layout())->insertWidget(0, top);
    alignRowColumns(*this); // the top's rows and the style sliders in one set of columns
}

void ControlsPanel::refresh() {
    const auto style = render::storedStyle(settings_);
    lobes_->setVisible(style == render::KnobWaveStyle::contours);
    ribbon_->setVisible(style == render::KnobWaveStyle::ribbon);
}

void ControlsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-point inset puts the 1-point outline on pixel centres inside the widget.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(frame, QColor::fromRgbF(0, 0, 0, 0.7f));
    painter.setPen(QPen(render::Theme::qcolor(render::Theme::accentLine, 0.5), 1));
    painter.drawPath(frame);
}

void ControlsPanel::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps presses on the panel from passing on to the parent widgets.
    event->accept();
}

void ControlsPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void ControlsPanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit hoverChanged(true);
}

void ControlsPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit hoverChanged(false);
}

} // namespace orbo
