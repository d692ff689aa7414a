// A cover window: frameless and black over one whole screen, showing the picture through a
// secondary display view when it is given one.
#pragma once

#include <QRect>
#include <QWidget>

namespace orbo {

class CoverWindow : public QWidget {
    Q_OBJECT
public:
    CoverWindow(const QString& screenName, const QRect& geometry);
    // Fills the cover with the content (made with the cover as its parent).
    void setContent(QWidget* content);

    const QString& screenName() const { return screenName_; }

private:
    QString screenName_;
};

} // namespace orbo
