/*
 * A top-level frameless window filled black by its palette and placed on the given geometry; its
 * zero-margin layout lets content added through setContent fill the whole window.
 */
#include "saver/CoverWindow.h"

#include <QPalette>
#include <QVBoxLayout>

namespace orbo {

CoverWindow::CoverWindow(const QString& screenName, const QRect& geometry)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), screenName_(screenName) {
    setObjectName(QStringLiteral("OrboCover"));
    setWindowTitle(QStringLiteral("Orbo Visualizer Cover"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setGeometry(geometry);
}

void CoverWindow::setContent(QWidget* content) {
    // A null content leaves the cover black and empty.
    if (content) layout()->addWidget(content);
}

} // namespace orbo
