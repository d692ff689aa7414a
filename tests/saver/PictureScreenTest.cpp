// The screen chosen for the picture, by name: the locked kiosk and native full screen go to it
// and the other screens get the covers; a name that is not connected falls back to the
// window's own screen, and the kiosk follows the chosen screen as it goes and comes back.
#include "render/view/PictureScreen.h"

#include "SaverFixture.h"

using namespace orbo;

namespace {

class PictureScreenTest : public SaverFixture {
protected:
    QList<QRect> coverRects() const {
        QList<QRect> rects;
        for (QWidget* cover : saver->covers())
            rects.append(cover->geometry());
        return rects;
    }
};

TEST_F(PictureScreenTest, KioskGoesToTheChosenScreenOrFallsBackToTheWindows) {
    struct Case {
        const char* chosen;
        QRect kiosk, cover;
    };
    const Case cases[] = {
        {"", screenA.geometry, screenB.geometry},
        {"B", screenB.geometry, screenA.geometry},
        {"HDMI-1", screenA.geometry, screenB.geometry}, // not connected: where the window is
    };
    settings->setValue(keys::saverRequirePassword, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        settings->setValue(keys::pictureScreen, QString::fromLatin1(c.chosen));
        ws.screenList = {screenA, screenB};
        launch();
        saver->start();
        advance(0.2);
        ASSERT_TRUE(saver->presentation().kiosk);
        EXPECT_EQ(window->geometry(), c.kiosk);
        EXPECT_EQ(coverRects(), QList{c.cover});
        saver->stop();
        settle();
        EXPECT_EQ(window->normalGeometry(), windowFrame) << "the window is back where it was";
    }
}

TEST_F(PictureScreenTest, KioskFollowsTheChosenScreenWhenItGoesAndComesBack) {
    settings->setValue(keys::saverRequirePassword, true);
    settings->setValue(keys::pictureScreen, QStringLiteral("B"));
    const WindowSystem::Screen movedB{QStringLiteral("B"), QRect(-1280, 0, 1280, 1024)};
    ws.screenList = {screenA, screenB};
    launch();
    saver->start();
    advance(0.2);
    ASSERT_EQ(window->geometry(), screenB.geometry);

    ws.setScreens({screenA});
    settle();
    EXPECT_EQ(window->geometry(), screenA.geometry) << "unplugged: the window's screen, else the primary";
    EXPECT_TRUE(saver->covers().isEmpty());

    ws.setScreens({movedB, screenA}); // back, now left of A and first in the list
    settle();
    EXPECT_EQ(window->geometry(), movedB.geometry);
    EXPECT_EQ(coverRects(), QList{screenA.geometry});
    saver->stop();
}

TEST_F(PictureScreenTest, FullScreenMovesOntoTheChosenScreenFirst) {
    settings->setValue(keys::pictureScreen, QStringLiteral("B"));
    ws.screenList = {screenA, screenB};
    launch();
    startPresented();
    ASSERT_TRUE(window->isFullScreen());
    // The frame it went full screen from is on B, so the window manager fills B.
    EXPECT_TRUE(screenB.geometry.contains(window->normalGeometry().center()));
    EXPECT_EQ(coverRects(), QList{screenA.geometry});
    saver->stop();
    settle();
    EXPECT_FALSE(window->isFullScreen());
}

// A window moved for full screen goes back to its first frame when it leaves full screen, once;
// one whose middle is on the screen already stays where it is.
TEST_F(PictureScreenTest, AWindowMovedForFullScreenGoesBackWhenItLeaves) {
    makeWindow();
    const QRect home = window->geometry();
    PictureScreen::moveOnto(window.get(), screenA.geometry);
    EXPECT_EQ(window->geometry(), home) << "already on A";

    const QRect elsewhere(2000, 0, 1000, 800);
    PictureScreen::moveOnto(window.get(), elsewhere);
    EXPECT_TRUE(elsewhere.contains(window->frameGeometry()));
    PictureScreen::moveOnto(window.get(), QRect(4000, 0, 1000, 800)); // moved on again
    window->showFullScreen();
    settle();
    window->showNormal();
    settle();
    EXPECT_EQ(window->geometry(), home);

    window->setGeometry(home.translated(30, 0)); // moved by hand since: stays where the user put it
    window->showFullScreen();
    settle();
    window->showNormal();
    settle();
    EXPECT_EQ(window->geometry(), home.translated(30, 0));
}

} // namespace
