#include "app/DisplayViews.h"

#include "app/store/SettingsStore.h"
#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "render/view/DisplayView.h"

namespace orbo {

DisplayView* newDisplayView(DisplayModel& display, Clock& clock, SettingsStore& settings, SaverFlags* saver,
                            bool secondary, QWidget* parent) {
    DisplayView::Inputs inputs;
    inputs.picture.level = [&display] { return double(display.level()); };
    inputs.picture.spectrum = [&display] { return display.spectrum(); };
    inputs.picture.samples = [&display] { return display.displaySamples(); };
    inputs.now = [&clock] { return clock.now(); };
    auto* view = new DisplayView(std::move(inputs), settings, saver, secondary, parent);
    // The status line: what keeps the picture from moving, then what keeps the settings from
    // being read or saved.
    const auto showStatus = [view, &display, &settings] {
        QStringList lines;
        for (const QString& line : {display.status(), settings.problem()})
            if (!line.isEmpty()) lines << line;
        view->setStatus(lines.join(QLatin1Char('\n')));
    };
    showStatus();
    QObject::connect(&display, &DisplayModel::statusChanged, view, showStatus);
    QObject::connect(&settings, &SettingsStore::problemChanged, view, showStatus);
    return view;
}

} // namespace orbo
