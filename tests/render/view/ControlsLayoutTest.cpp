// Where the on-screen controls sit and how they look, at every window size the main window
// allows: the button row never covers the settings panel and every button stays on screen and
// clickable; toggling a button keeps the row still; a hint shows that the panel scrolls; the
// style menu highlights in the panel's violet whatever the desktop's palette.
#include "ControlsFixture.h"
#include "render/view/ControlsPanel.h"
#include "render/view/StyleMenu.h"

#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

using namespace orbo;

namespace {

class ControlsLayoutTest : public test::ControlsFixture {
protected:
    QRect inHost(const QWidget& widget) { return {widget.mapTo(host.get(), QPoint(0, 0)), widget.size()}; }
    // The part of the framed panel that is on screen, in the host's coordinates.
    QRect visiblePanel() {
        if (!controls->panelArea().isVisible()) return {};
        return inHost(controls->panel()) & controls->panelArea().geometry();
    }
    // A change travels up the layouts one posted event at a time, to the scroll area last.
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(ControlsLayoutTest, EveryButtonStaysOnScreenClickableAndOffThePanelAtEverySize) {
    showHost();
    moveMouse();
    const QSize sizes[] = {{480, 270}, {600, 340}, {760, 620}, {900, 500}, {1100, 620}, {1920, 1080}};
    for (const QSize size : sizes)
        for (const char* raw : {"ribbon", "contours", "off"})
            for (const bool panelShown : {true, false}) {
                host->resize(size);
                style(raw);
                settings->setValue(keys::settingsPanelShown, panelShown);
                settle();
                const QString where = QStringLiteral("%1x%2 %3 panel %4")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(QString::fromUtf8(raw))
                                          .arg(panelShown);
                const QRect panel = visiblePanel();
                EXPECT_EQ(panel.isEmpty(), !panelShown) << where.toStdString();
                const auto buttons = controls->buttonRow().visibleButtons();
                for (int i = 0; i < buttons.size(); ++i) {
                    const QRect r = inHost(*buttons[i]);
                    const std::string what = (where + " " + buttons[i]->text()).toStdString();
                    EXPECT_TRUE(host->rect().contains(r)) << what << " leaves the window";
                    EXPECT_FALSE(r.intersects(panel)) << what << " covers the panel";
                    EXPECT_EQ(host->childAt(r.center()), buttons[i]) << what << " cannot be clicked";
                    for (int j = 0; j < i; ++j)
                        EXPECT_FALSE(r.intersects(inHost(*buttons[j]))) << what;
                }
            }
}

TEST_F(ControlsLayoutTest, WhereThereIsRoomTheRowIsOneLineInTheTopRightCorner) {
    showHost();
    moveMouse();
    for (const char* raw : {"ribbon", "contours"}) {
        style(raw);
        settle();
        const auto buttons = controls->buttonRow().visibleButtons();
        for (OverlayButton* b : buttons)
            EXPECT_EQ(inHost(*b).top(), ButtonRow::padding) << raw << " " << b->text().toStdString();
        EXPECT_EQ(inHost(*buttons.last()).right(), host->width() - 1 - ButtonRow::padding) << raw;
        for (int i = 1; i < buttons.size(); ++i)
            EXPECT_EQ(inHost(*buttons[i]).left() - inHost(*buttons[i - 1]).right() - 1, ButtonRow::spacing);
    }
}

TEST(ButtonRowLines, AsFewLinesAsTheRoomAllowsAndAsEvenAsTheyCanBe) {
    struct Case {
        std::vector<int> widths;
        int room;
        std::vector<int> counts;
    };
    const std::vector<int> ribbon = {136, 130, 128, 69, 81, 97}; // the ribbon's six buttons
    const std::vector<int> lobes = {136, 175, 128, 81, 97};      // the lobes' five
    const Case cases[] = {
        {ribbon, 1000, {6}},
        {ribbon, 681, {6}},       // exactly one line: 641 and five gaps of 8
        {ribbon, 680, {3, 3}},    // not 5 + 1
        {ribbon, 382, {2, 2, 2}}, // filling lines in turn would leave "Full screen" alone
        {lobes, 456, {3, 2}},
        {lobes, 382, {2, 3}},              // 3 + 2 does not fit: the first line takes two
        {ribbon, 100, {1, 1, 1, 1, 1, 1}}, // wider than the room: a line each, none lost
        {{}, 300, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineCounts(c.widths, c.room, 8), c.counts) << c.room;
}

TEST_F(ControlsLayoutTest, ATogglingLabelKeepsItsButtonsWidthAndTheRowStill) {
    showHost();
    moveMouse();
    for (const char* raw : {"ribbon", "contours"}) {
        style(raw);
        settle();
        for (OverlayButton* toggled : controls->buttonRow().visibleButtons()) {
            if (qobject_cast<StyleMenu*>(toggled) || toggled->objectName() == "fullScreen") continue;
            auto places = [&] {
                QList<QRect> rects;
                for (OverlayButton* b : controls->buttonRow().visibleButtons())
                    rects << inHost(*b);
                return rects;
            };
            const auto before = places();
            const QString label = toggled->text();
            toggled->click();
            settle();
            EXPECT_NE(toggled->text(), label);
            EXPECT_EQ(places(), before) << raw << " " << label.toStdString();
            toggled->click();
            settle();
        }
    }
}

TEST_F(ControlsLayoutTest, AHintShowsWhileThePanelHasMoreAboveOrBelow) {
    auto* tall = new QWidget;
    tall->setFixedSize(200, 1500);
    controls->setPanelTop(tall);
    showHost();
    moveMouse();
    settle();
    auto hint = [&](const char* name) {
        auto* widget = controls->panelArea().findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisible();
    };
    EXPECT_TRUE(hint("moreBelow"));
    EXPECT_FALSE(hint("moreAbove"));
    QScrollBar& bar = *controls->panelArea().verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    settle();
    EXPECT_TRUE(hint("moreBelow"));
    EXPECT_TRUE(hint("moreAbove"));
    bar.setValue(bar.maximum());
    settle();
    EXPECT_FALSE(hint("moreBelow"));
    EXPECT_TRUE(hint("moreAbove"));
    // All of it in view: no hint.
    tall->setFixedSize(200, 300);
    settle();
    EXPECT_FALSE(hint("moreBelow"));
    EXPECT_FALSE(hint("moreAbove"));
}

TEST_F(ControlsLayoutTest, TheStyleMenuHighlightsInTheAccentWhateverTheDesktopsPalette) {
    QPalette blue = QApplication::palette();
    blue.setColor(QPalette::Highlight, QColor(74, 110, 192));
    QApplication::setPalette(blue);
    showHost();
    moveMouse();
    StyleMenu& menu = controls->buttonRow().styleMenu();
    menu.click();
    EXPECT_EQ(menu.menu().palette().color(QPalette::Highlight), QColor::fromRgbF(0.49f, 0.30f, 1.00f));
    menu.menu().hide();
}

} // namespace
