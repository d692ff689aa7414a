// The lock guard beside a locked saver on the fake window system: it is started on the window
// system's display (a stand-in guard program writes down the DISPLAY it got), this process's
// own DISPLAY stays as it was, and a window system without a display starts no guard.
#include "saver/LockGuardLink.h"

#include "SaverFixture.h"
#include "saver/guard/LockGuardClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

namespace orbo {
namespace {

class LockGuardLinkTest : public SaverFixture {
protected:
    QString seenFile() const { return dir.filePath("display-seen"); }

    // A guard that writes its DISPLAY down and ends at once.
    QString standInGuard() {
        const QString path = dir.filePath("guard.sh");
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$DISPLAY\" > '" + seenFile().toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    guard::LockGuardClient* lockWithGuard() {
        settings->setValue(keys::saverRequirePassword, true);
        launch();
        guard::LockGuardClient* client = attachLockGuard(*saver, ws);
        client->setProgram(standInGuard());
        startPresented();
        return client;
    }

    QByteArray waitForSeenDisplay() {
        QFile seen(seenFile());
        const QDeadlineTimer deadline(20000);
        while (!seen.exists() && !deadline.hasExpired())
            QTest::qWait(20);
        QTest::qWait(50); // the script's one write has finished
        return seen.open(QIODevice::ReadOnly) ? seen.readAll() : QByteArray("(never started)");
    }
};

TEST_F(LockGuardLinkTest, TheGuardGetsTheWindowSystemsDisplayAndOursStays) {
    const QByteArray ours = qgetenv("DISPLAY");
    ws.display = ":77";
    lockWithGuard();
    ASSERT_TRUE(saver->guardHoldsLock());
    EXPECT_EQ(waitForSeenDisplay(), ":77");
    EXPECT_EQ(qgetenv("DISPLAY"), ours) << "this process's environment is left alone";
    saver->stop();
}

TEST_F(LockGuardLinkTest, WithoutADisplayNoGuardStarts) {
    guard::LockGuardClient* client = lockWithGuard();
    ASSERT_TRUE(saver->guardHoldsLock());
    EXPECT_FALSE(client->running());
    advance(1.0);
    EXPECT_FALSE(QFile::exists(seenFile()));
    saver->stop();
}

} // namespace
} // namespace orbo
