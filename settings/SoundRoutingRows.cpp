/*
 * Builds a column of four rows (the loopback checkbox, two red notes and a button) and keeps them
 * in step with the router and the advisor. Clicks go to the router's toggle or the advisor's
 * switchInput. Both objects' change signals call refresh, which rereads all of their state and
 * sets every text and visibility. While the rows are shown, a timer asks the router each refreshMs
 * to reread the default output.
 */
#include "settings/SoundRoutingRows.h"

#include "audio/SilenceAdvisor.h"
#include "audio/SoundRouter.h"
#include "settings/PanelRows.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace orbo {

SoundRoutingRows::SoundRoutingRows(SoundRouter& router, SilenceAdvisor& advisor, QWidget* parent)
    : QWidget(parent), router_(router), advisor_(advisor) {
    setObjectName(QStringLiteral("soundRouting"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    sendAll_ = panel::newCheckBox(SoundRouter::actionTitle, this);
    sendAll_->setObjectName(QStringLiteral("sendAllSound"));
    problem_ = panel::newNote({}, 10, panel::redColour(), this);
    problem_->setObjectName(QStringLiteral("routingProblem"));
    advice_ = panel::newNote({}, 10, panel::redColour(), this);
    advice_->setObjectName(QStringLiteral("silenceAdvice"));
    listen_ = new panel::PlainButton({}, this);
    listen_->setObjectName(QStringLiteral("listenToMonitor"));
    rows->addWidget(sendAll_);
    rows->addWidget(problem_);
    rows->addWidget(advice_);
    rows->addWidget(listen_, 0, Qt::AlignLeft);

    // Connected to clicked rather than toggled: the setChecked calls in refresh do not emit
    // clicked, so a refresh never loops back into a toggle.
    connect(sendAll_, &QCheckBox::clicked, this, [this] { router_.toggle(); });
    connect(listen_, &QAbstractButton::clicked, this, [this] { advisor_.switchInput(); });
    connect(&router_, &SoundRouter::changed, this, &SoundRoutingRows::refresh);
    connect(&advisor_, &SilenceAdvisor::adviceChanged, this, &SoundRoutingRows::refresh);
    // The timer is only started by showEvent and stopped by hideEvent.
    poll_.setInterval(refreshMs);
    connect(&poll_, &QTimer::timeout, &router_, &SoundRouter::refreshDefault);
    // This first refresh makes the rows match the state before any change signal arrives.
    refresh();
}

void SoundRoutingRows::refresh() {
    // Ticked exactly while the sound goes through the loopback, whatever the click did.
    sendAll_->setChecked(router_.active());
    // An active router keeps the box shown even when it is not available, so the user can still
    // untick it.
    sendAll_->setVisible(router_.available() || router_.active());
    problem_->setText(router_.problem());
    problem_->setVisible(!router_.problem().isEmpty());
    advice_->setText(advisor_.advice());
    advice_->setVisible(!advisor_.advice().isEmpty());
    listen_->setText(advisor_.switchTitle());
    listen_->setVisible(!advisor_.switchTitle().isEmpty());
    // isHidden reflects each row's own setVisible, whereas isVisible would be false while this
    // widget is hidden. The button is not counted, so it never keeps the block shown on its own.
    setVisible(!sendAll_->isHidden() || !problem_->isHidden() || !advice_->isHidden());
    // Texts and visibility may have changed, so the layout must ask for the size again.
    updateGeometry();
}

void SoundRoutingRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rereads the state at once instead of waiting one interval for the timer's first tick.
    router_.refresh();
    poll_.start();
}

void SoundRoutingRows::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    poll_.stop();
}

} // namespace orbo
