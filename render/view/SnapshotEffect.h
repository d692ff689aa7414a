// Draws a widget and its children from a snapshot, at a given opacity. The controls sit over a
// picture that repaints up to 60 times a second, and Qt repaints every child widget above a
// repainted area; from a snapshot the panel costs one image copy per frame instead of
// painting its few dozen widgets again. The snapshot is retaken at the next frame after
// anything that can change how the widgets look: input, focus, showing, hiding, moving or
// resizing any of them, or a call to invalidate(); and at least twice a second while shown,
// so a change made from outside without any such event shows within half a second.
#pragma once

#include <QEvent>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QTimer>

namespace orbo {

class SnapshotEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr int refreshMs = 500;

    // Becomes the widget's graphics effect and watches it and all its descendants.
    explicit SnapshotEffect(QWidget& widget);

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    // Takes a new snapshot at the next paint.
    void invalidate();
    // Snapshots taken so far (for checks).
    long long snapshots() const { return snapshots_; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    static bool changesLook(QEvent::Type type);

    QWidget& widget_;
    QPixmap snapshot_;
    QPoint offset_;
    bool valid_ = false;
    double opacity_ = 1.0;
    long long snapshots_ = 0;
    QTimer refresh_;
};

} // namespace orbo
