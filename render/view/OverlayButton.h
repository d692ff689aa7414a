// One pill-shaped button of the on-screen controls: a 12-point semibold label on a rounded
// fill (violet when lit, translucent black otherwise) with a violet outline. A button whose
// label changes ("Spin: on" / "Spin: off") keeps the width of its widest label, so toggling it
// never moves its neighbours.
#pragma once

#include <QAbstractButton>

namespace orbo {

class OverlayButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int fontPixels = 12;
    static constexpr int padX = 12;
    static constexpr int padY = 6;
    static constexpr double radius = 8;

    explicit OverlayButton(const QString& label = {}, QWidget* parent = nullptr);

    bool lit() const { return lit_; }
    void setLit(bool lit);
    // Sets the label and the lit state in one go; repaints only on a change.
    void setState(const QString& label, bool lit);
    // The labels the button takes turns showing: it is as wide as the widest of them.
    void setLabels(const QStringList& labels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool lit_ = false;
    QStringList labels_;
};

} // namespace orbo
