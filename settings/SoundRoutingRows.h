// The settings panel's rows that get sound to the input, under its help text: the checkbox
// "Send all sound through Orbo Stereo" (shown while the loopback is there, ticked while all
// sound goes through it), why a switch did not work, and the silence advice with a button
// that listens to the output's monitor instead. Each row shows only when it has something to
// say; with none, the whole block is hidden.
#pragma once

#include "render/view/PanelParts.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;

namespace orbo {

class SilenceAdvisor;
class SoundRouter;

class SoundRoutingRows : public QWidget {
    Q_OBJECT
public:
    // The router and the advisor must outlive the rows.
    SoundRoutingRows(SoundRouter& router, SilenceAdvisor& advisor, QWidget* parent = nullptr);

    void refresh();

    // While shown, the server's state is read again this often: the default output may be
    // changed by another program (the desktop's sound settings) at any time.
    static constexpr int refreshMs = 1000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SoundRouter& router_;
    SilenceAdvisor& advisor_;
    QCheckBox* sendAll_ = nullptr;
    panel::Note* problem_ = nullptr;
    panel::Note* advice_ = nullptr;
    panel::PlainButton* listen_ = nullptr;
    QTimer poll_;
};

} // namespace orbo
