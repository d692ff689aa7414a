// Ctrl+C while a video is written: the first signal only asks to stop (the unfinished file
// stays, to be finished); a second one removes the unfinished file and ends the process at
// once. Run in a child process, as the second signal ends it.
#include "tools/video/StopSignals.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace orbo::tool;

namespace {

TEST(StopSignals, TheFirstAsksToStopTheSecondRemovesThePartialFile) {
    QTemporaryDir dir;
    const QString partial = dir.filePath(QStringLiteral("song.mp4.ABCDEF.part"));
    for (int signal : {SIGINT, SIGTERM}) {
        QFile file(partial);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EXIT(
            {
                StopSignals::Scope scope(partial);
                raise(signal);
                if (StopSignals::received() != signal) _exit(1);
                if (!QFile::exists(partial)) _exit(2);
                raise(signal == SIGINT ? SIGTERM : SIGINT); // either kind counts as the second
                _exit(3);
            },
            testing::ExitedWithCode(128 + (signal == SIGINT ? SIGTERM : SIGINT)), "");
        EXPECT_FALSE(QFile::exists(partial));
    }
}

} // namespace
