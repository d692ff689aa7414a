// The framed settings panel of the controls: the audio settings panel at the top (handed in
// by the application), then the sliders of the current style (the lobes or the ribbon), in a
// 330-point column with a translucent black rounded frame. It reports the pointer entering
// and leaving the frame.
#pragma once

#include "render/view/PanelParts.h"

#include <QPointer>
#include <QWidget>

namespace orbo {

class SettingsStore;

class ControlsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 12;
    static constexpr int frameWidth = panel::columnWidth + 2 * padding; // 330
    static constexpr int spacing = 10;
    static constexpr double radius = 10;

    explicit ControlsPanel(SettingsStore& settings, QWidget* parent = nullptr);

    // Puts the widget at the top of the panel (the panel takes it over); a previous one is
    // deleted. None leaves the top empty.
    void setTop(QWidget* top);
    QWidget* top() const { return top_; }
    QWidget* lobeSection() const { return lobes_; }
    QWidget* ribbonSection() const { return ribbon_; }

    // Re-reads the style: which section shows.
    void refresh();

signals:
    void hoverChanged(bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Clicks on the frame stay on the panel: a double click there is not one on the picture.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    SettingsStore& settings_;
    QPointer<QWidget> top_;
    QWidget* lobes_;
    QWidget* ribbon_;
};

} // namespace orbo
