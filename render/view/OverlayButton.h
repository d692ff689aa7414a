// One pill-shaped button of the on-screen controls: a 12-point semibold label on a rounded
// fill (violet when lit, translucent black otherwise) with a violet outline.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

} // namespace orbo
