// The audio settings panel laid out in the controls as the user sees it, in the default font
// and in one a quarter wider: every text shows whole inside the panel's column, the sliders of
// all its rows line up in one column, and its pop-up lists highlight in the panel's violet
// whatever the desktop's palette.
#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "render/view/ControlsOverlay.h"
#include "render/view/ControlsPanel.h"
#include "render/view/SaverFace.h"
#include "render/view/SliderRow.h"
#include "render/view/ValueSlider.h"
#include "settings/AudioSettingsPanel.h"
#include "settings/PanelRows.h"
#include "store/SettingsStore.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace orbo;

namespace {

// The texts under root that do not show whole, " | " between them: a line wider than its
// widget, wrapped lines taller than it, or a widget reaching past root's edges.
std::string cutTexts(QWidget& root) {
    QStringList cut;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root)) continue;
        QString text;
        bool whole = true;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            whole = label->wordWrap()
                        ? label->height() >= label->heightForWidth(label->width())
                        : label->contentsRect().width() >= label->fontMetrics().size(0, text).width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            whole = w->hasHeightForWidth()
                        ? w->height() >= w->heightForWidth(w->width()) &&
                              w->width() >= w->minimumSizeHint().width()
                        : w->width() >= w->sizeHint().width() && w->height() >= w->sizeHint().height();
        } else {
            continue;
        }
        const QRect r(w->mapTo(&root, QPoint(0, 0)), w->size());
        if (!text.isEmpty() && (!whole || r.left() < 0 || r.right() >= root.width())) cut << text;
    }
    return cut.join(QStringLiteral(" | ")).toStdString();
}

class PanelLayoutTest : public ::testing::TestWithParam<int> {
protected:
    QTemporaryDir dir;
    QFont applicationFont = QApplication::font();
    std::unique_ptr<SettingsStore> settings;
    SimulatedPlatform platform;
    ManualClock clock;
    std::unique_ptr<DisplayModel> model;
    std::unique_ptr<SaverFace> saver;
    std::unique_ptr<QWidget> host;
    ControlsOverlay* controls = nullptr;
    AudioSettingsPanel* panel = nullptr;

    void SetUp() override {
        QFont font = applicationFont; // the parameter: the font's width in percent
        font.setStretch(GetParam());
        QApplication::setFont(font);
        settings = std::make_unique<SettingsStore>(dir.filePath("OrboDisplay.ini"));
        platform.addDevice(SimDevice{1, "Orbo Stereo", {2}, {}, 48000});
        platform.addDevice(SimDevice{2, "Studio 8", {8}, {}, 48000});
        platform.addDevice(SimDevice{10, "Living Room", {}, {2}, 48000, kTransportTypeAirPlay});
        model = std::make_unique<DisplayModel>(platform, *settings, clock,
                                               DisplayModelOptions{dir.filePath("clips.json"), nullptr});
        saver = std::make_unique<SaverFace>(*settings);
        host = std::make_unique<QWidget>();
        host->resize(1100, 620);
        controls = new ControlsOverlay(*host, *settings, nullptr);
        panel = new AudioSettingsPanel(
            *model, *saver, *settings,
            LoginItem(dir.filePath("autostart/orbo.desktop"), "/usr/bin/OrboDisplay", {}));
        controls->setPanelTop(panel);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        controls->pokeControls();
        settle();
    }
    void TearDown() override { QApplication::setFont(applicationFont); }
    // A change travels up the layouts one posted event at a time, to the scroll area last.
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    std::string font() const { return "font width " + std::to_string(GetParam()) + "%"; }
};

TEST_P(PanelLayoutTest, EveryTextShowsWholeInsideThePanel) {
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"nothing learned", [] {}},
        {"one clip learned", [&] { model->setLearnedClips(1); }},
        {"every row shown",
         [&] {
             model->setLearnedClips(7);
             model->setDeviceName("Studio 8");
             model->setOutputName("Kitchen"); // missing: its status shows
             saver->setNotice(
                 "The password could not be checked: the authentication service did not answer.");
             saver->setAuthNote("12:00:01 denied\n12:00:09 denied\n12:01:30 unlocked");
         }},
    };
    for (const char* style : {"ribbon", "contours"})
        for (const Case& c : cases) {
            settings->setValue(keys::knobWaveStyle, QString::fromUtf8(style));
            c.set();
            settle();
            EXPECT_EQ(cutTexts(controls->panel()), "") << c.what << ", " << style << ", " << font();
        }
}

TEST_P(PanelLayoutTest, TheSlidersOfAllRowsLineUp) {
    model->setOutputName("Living Room"); // the delay row shows too
    for (const char* style : {"ribbon", "contours"}) {
        settings->setValue(keys::knobWaveStyle, QString::fromUtf8(style));
        settle();
        std::set<int> lefts, rights; // of the slider tracks, in the panel
        int rows = 0;
        for (SliderRow* row : controls->panel().findChildren<SliderRow*>())
            if (row->isVisibleTo(&controls->panel())) {
                ++rows;
                const QWidget& track = row->slider();
                lefts.insert(track.mapTo(&controls->panel(), QPoint(0, 0)).x());
                rights.insert(track.mapTo(&controls->panel(), QPoint(track.width(), 0)).x());
            }
        EXPECT_GE(rows, 9) << style; // the panel's four and the style's five or six
        EXPECT_EQ(lefts.size(), 1u) << style << ", " << font() << ": starting at "
                                    << testing::PrintToString(lefts);
        EXPECT_EQ(rights.size(), 1u) << style << ", " << font() << ": ending at "
                                     << testing::PrintToString(rights);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, PanelLayoutTest, ::testing::Values(100, 125));

TEST(PanelLook, ThePopUpListsHighlightInTheAccentWhateverTheDesktopsPalette) {
    QPalette blue = QApplication::palette();
    blue.setColor(QPalette::Highlight, QColor(74, 110, 192));
    QApplication::setPalette(blue);
    panel::PopupChoice choice(QStringLiteral("Input"));
    choice.setChoices({{"One", 1}, {"Two", 2}}, 1);
    choice.showPopup();
    EXPECT_EQ(choice.view()->palette().color(QPalette::Highlight), QColor::fromRgbF(0.49f, 0.30f, 1.00f));
    choice.hidePopup();
}

} // namespace
