/*
 * Turns a launch request into the lines sent to a running instance and back, matching style names
 * against the render library's list in any letter case.
 */
#include "app/LaunchRequest.h"

#include "render/KnobWaveStyle.h"

namespace orbo {

QStringList LaunchRequest::styleNames() {
    QStringList names;
    for (render::KnobWaveStyle style : render::allKnobWaveStyles)
        names << render::rawValue(style);
    return names;
}

QString LaunchRequest::styleNamed(const QString& name) {
    // "BARS" gives the stored "bars"; the stored spelling is what goes into the settings.
    for (const QString& known : styleNames())
        if (known.compare(name, Qt::CaseInsensitive) == 0) return known;
    return QString();
}

QList<QByteArray> LaunchRequest::lines() const {
    QList<QByteArray> lines;
    if (!style.isEmpty()) lines << "style " + style.toUtf8();
    // At most one of hide, fullscreen and show is written, hide winning; a saver request alone
    // writes no "show", so the window is not brought up under the saver.
    if (hidden)
        lines << "hide";
    else if (fullScreen)
        lines << "fullscreen";
    else if (!startSaver)
        lines << "show";
    if (startSaver) lines << "start-saver";
    lines << "done";
    return lines;
}

bool LaunchRequest::readLine(const QByteArray& line) {
    // The name after "style " must be known; an unknown one is refused and the style kept.
    if (line.startsWith("style ")) {
        const QString name = styleNamed(QString::fromUtf8(line.mid(6)));
        if (name.isEmpty()) return false;
        style = name;
    } else if (line == "hide") {
        hidden = true;
    } else if (line == "fullscreen") {
        fullScreen = true;
    } else if (line == "start-saver") {
        startSaver = true;
    } else if (line != "show") {
        return false;
    }
    return true;
}

} // namespace orbo
