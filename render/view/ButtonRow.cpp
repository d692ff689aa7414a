#include "render/view/ButtonRow.h"

#include "app/store/SettingsStore.h"
#include "render/StylePicture.h"
#include "render/view/OverlayButton.h"
#include "render/view/StyleMenu.h"

#include <QApplication>
#include <QHBoxLayout>

namespace orbo {

namespace {
QString onOff(const char* name, bool on) {
    return QString::fromUtf8(name) + (on ? QStringLiteral(": on") : QStringLiteral(": off"));
}
} // namespace

ButtonRow::ButtonRow(SettingsStore& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    settingsButton_ = addButton("settings", [this] { toggle(keys::settingsPanelShown); });
    styleMenu_ = new StyleMenu(settings_, this);
    layout->addWidget(styleMenu_, 0, Qt::AlignVCenter);
    lobeDrift_ = addButton("lobeDrift", [this] { toggle(keys::ribbonWindowDrift); });
    lobeSpin_ = addButton("lobeSpin", [this] { toggle(keys::lobeSpinOn); });
    ribbonDrift_ = addButton("ribbonDrift", [this] { toggle(keys::ribbonWindowDrift); });
    threeD_ = addButton("threeD", [this] {
        // From flat: the still tube. From the tube or the spin: back to flat, spin off too.
        const bool on =
            settings_.boolean(keys::ribbonWindowTube) || settings_.boolean(keys::ribbonWindowSpinOn);
        if (!on) {
            settings_.setValue(keys::ribbonWindowTube, true);
        } else {
            settings_.setValue(keys::ribbonWindowTube, false);
            settings_.setValue(keys::ribbonWindowSpinOn, false);
        }
    });
    ribbonSpin_ = addButton("ribbonSpin", [this] {
        // Spinning shows the tube, so turning spin on turns 3D on as well.
        const bool spin = !settings_.boolean(keys::ribbonWindowSpinOn);
        settings_.setValue(keys::ribbonWindowSpinOn, spin);
        if (spin) settings_.setValue(keys::ribbonWindowTube, true);
    });
    fullScreen_ = addButton("fullScreen", [this] { toggleFullScreen(); });

    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        static const QStringList watched = {keys::settingsPanelShown, keys::knobWaveStyle,
                                            keys::ribbonWindowDrift,  keys::lobeSpinOn,
                                            keys::ribbonWindowTube,   keys::ribbonWindowSpinOn};
        if (watched.contains(key)) refresh();
    });
    refresh();
}

OverlayButton* ButtonRow::addButton(const char* name, std::function<void()> action) {
    auto* button = new OverlayButton({}, this);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    layout()->addWidget(button);
    static_cast<QHBoxLayout*>(layout())->setAlignment(button, Qt::AlignVCenter);
    return button;
}

void ButtonRow::toggle(const char* key) {
    settings_.setValue(key, !settings_.boolean(key));
}

void ButtonRow::toggleFullScreen() {
    // The window that has the keyboard, or this view's own window when none has.
    QWidget* window = QApplication::activeWindow();
    if (!window) window = this->window();
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

void ButtonRow::refresh() {
    const auto style = render::storedStyle(settings_);
    const bool contours = style == render::KnobWaveStyle::contours;
    const bool ribbon = style == render::KnobWaveStyle::ribbon;
    const bool panelShown = settings_.boolean(keys::settingsPanelShown);
    const bool drift = settings_.boolean(keys::ribbonWindowDrift);
    const bool lobeSpin = settings_.boolean(keys::lobeSpinOn);
    const bool tube = settings_.boolean(keys::ribbonWindowTube);
    const bool spin = settings_.boolean(keys::ribbonWindowSpinOn);

    settingsButton_->setState(
        panelShown ? QStringLiteral("Settings: shown") : QStringLiteral("Settings: hidden"), panelShown);
    styleMenu_->refresh();
    lobeDrift_->setState(onOff("Colour drift", drift), drift);
    lobeSpin_->setState(onOff("Spin", lobeSpin), lobeSpin);
    ribbonDrift_->setState(onOff("Colour drift", drift), drift);
    threeD_->setState(onOff("3D", tube || spin), tube || spin);
    ribbonSpin_->setState(onOff("Spin", spin), spin);
    fullScreen_->setState(QStringLiteral("Full screen"), false);

    lobeDrift_->setVisible(contours);
    lobeSpin_->setVisible(contours);
    ribbonDrift_->setVisible(ribbon);
    threeD_->setVisible(ribbon);
    ribbonSpin_->setVisible(ribbon);
    adjustSize();
    emit resized();
}

QList<OverlayButton*> ButtonRow::visibleButtons() const {
    QList<OverlayButton*> shown;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto* button = qobject_cast<OverlayButton*>(layout()->itemAt(i)->widget());
            button && !button->isHidden())
            shown << button;
    return shown;
}

OverlayButton* ButtonRow::button(const QString& objectName) const {
    return findChild<OverlayButton*>(objectName, Qt::FindDirectChildrenOnly);
}

} // namespace orbo
