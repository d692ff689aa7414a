/*
 * Builds the two style sections of the controls panel from static specs, each naming a heading,
 * the sliders (label, settings key, range, value-text function), a note and a reset label.
 * newSectionWidget turns a spec into a divider, a heading and slider rows bound to the settings.
 * Its reset button calls resetSection, which writes each slider key's absent value back, leaving
 * every other setting untouched.
 */
#include "render/view/StyleSections.h"

#include "render/view/ControlsTexts.h"
#include "render/view/PanelParts.h"
#include "store/SettingsStore.h"

#include <QVBoxLayout>

namespace orbo::controls {

const SectionSpec& lobeSection() {
    // Built on the first call and kept for the program's life; the reset button's lambda depends
    // on this because it captures the spec by reference.
    static const SectionSpec spec{
        "RAINBOW LOBES",
        {{"Frequencies", keys::lobeBands, {3, 32}, roundedText},
         {"Separation", keys::lobeSep, {0, 1}, percentText},
         {"Size", keys::lobeSize, {0.15, 1.2}, percentText},
         {"Petals", keys::lobeLines, {4, 60}, roundedText},
         {"Spin speed", keys::lobeSpinSpeed, {0, 1}, spinTurnText}},
        "More frequencies make more, narrower lobes. Separation keeps them apart; lower it to let them "
        "flow into each other.",
        "Reset lobes"};
    return spec;
}

const SectionSpec& ribbonSection() {
    static const SectionSpec spec{"RIBBON",
                                  {{"Randomness", keys::ribbonWindowRandom, {0, 1}, percentText},
                                   {"Solid", keys::ribbonWindowSolid, {0, 1}, percentText},
                                   {"Petals", keys::ribbonPetals, {1, 48}, roundedText},
                                   {"Spin speed", keys::ribbonWindowSpinSpeed, {0, 1}, spinTurnText},
                                   {"Turn", keys::ribbonWindowAngle, {0, 90}, degreesText},
                                   {"Tilt", keys::ribbonWindowTilt, {-45, 45}, degreesText}},
                                  "Turn and Tilt set the 3D view when it is not spinning.",
                                  "Reset ribbon"};
    return spec;
}

void resetSection(SettingsStore& settings, const SectionSpec& section) {
    // The defaults of the sliders are the absent values of their keys (16 frequencies, 32
    // petals, size 0.4, … ; 24 ribbon petals, turn 30°, tilt 15°, …).
    for (const SliderSpec& slider : section.sliders)
        settings.setValue(slider.key, findSettingKey(slider.key)->absent.toDouble());
}

QWidget* newSectionWidget(SettingsStore& settings, const SectionSpec& section, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(section.heading));
    auto* outer = new QVBoxLayout(widget);
    outer->setContentsMargins(0, 0, 0, 0);
    // Spacing of 10 separates the divider, the heading and the block of rows, while the rows
    // inside that block sit 6 apart.
    outer->setSpacing(10);
    outer->addWidget(panel::newDivider(widget));
    outer->addWidget(panel::newHeading(QString::fromUtf8(section.heading), widget));

    // The inner layout has no parent until addLayout below, which hands it to the outer layout.
    auto* inner = new QVBoxLayout;
    inner->setSpacing(6);
    // The controls panel lines these rows up with its others (alignRowColumns).
    for (const SliderSpec& slider : section.sliders)
        inner->addWidget(new SliderRow(settings, slider.key, slider.range, QString::fromUtf8(slider.label),
                                       slider.text, SliderRow::overlayLook, widget));
    inner->addWidget(panel::newNote(QString::fromUtf8(section.note), 10, panel::mutedColour(), widget));
    auto* reset = new panel::PlainButton(QString::fromUtf8(section.resetLabel), widget);
    // Captures settings and section by reference, so both must outlive the widget; the static
    // specs do.
    QObject::connect(reset, &QAbstractButton::clicked, widget,
                     [&settings, &section] { resetSection(settings, section); });
    inner->addWidget(reset, 0, Qt::AlignLeft);
    outer->addLayout(inner);
    return widget;
}

} // namespace orbo::controls
