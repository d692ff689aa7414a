// The sign that the settings panel scrolls: at the bottom edge of its visible part while more
// of it lies below (at the top edge while more lies above), the panel fades into the dark and a
// small chevron points the way. It takes no input.
#pragma once

#include <QWidget>

namespace orbo {

class ScrollHint : public QWidget {
    Q_OBJECT
public:
    enum class Edge { top, bottom };
    static constexpr int hintHeight = 28;

    ScrollHint(Edge edge, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Edge edge_;
};

} // namespace orbo
