// "Open at login" on real files: the autostart entry written atomically and read back, the
// Hidden=true rule, a system entry of the same name, the Exec quoting, and failures.
#include "settings/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orbo;

namespace {

// Sets an environment variable for the life of the object.
class EnvironmentVariable {
public:
    // Records whether the variable was set, and its old value, before overwriting it, so the
    // destructor can put things back.
    EnvironmentVariable(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    // An unset variable is unset again rather than left set to an empty value.
    ~EnvironmentVariable() {
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};

class LoginItemTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString entry() const { return dir.filePath("config/autostart/orbo-visualizer.desktop"); }
    QString systemFolder() const { return dir.filePath("xdg/autostart"); }
    // A system folder inside the temporary folder is always passed, so no real system entry can
    // change the results.
    LoginItem item(const QString& program = "/usr/bin/OrboDisplay") const {
        return LoginItem(entry(), program, {systemFolder()});
    }
    // A missing or unreadable file reads as empty.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Creates the parent folders first; on an open failure the ASSERT returns from this helper
    // only, not from the test.
    static void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(LoginItemTest, SwitchingOnWritesTheEntryAndOffRemovesIt) {
    LoginItem login = item();
    EXPECT_FALSE(login.enabled());
    ASSERT_TRUE(login.setEnabled(true));
    EXPECT_TRUE(login.enabled());
    const QByteArray content = read(entry());
    EXPECT_TRUE(content.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(content.contains("\nType=Application\n"));
    EXPECT_TRUE(content.contains("\nName=Orbo Visualizer\n"));
    EXPECT_TRUE(content.contains("\nExec=\"/usr/bin/OrboDisplay\"\n"));
    EXPECT_FALSE(content.contains("Hidden"));
    // Nothing but the entry is left in the folder (the write went through a temporary file).
    EXPECT_EQ(QDir(QFileInfo(entry()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"orbo-visualizer.desktop"});
    ASSERT_TRUE(login.setEnabled(false));
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(login.enabled());
    // Switching off when no entry exists still succeeds.
    EXPECT_TRUE(login.setEnabled(false)); // already off
}

TEST_F(LoginItemTest, AnEntryMarkedHiddenCountsAsOff) {
    struct Case {
        const char* content;
        bool enabled;
    };
    // Traced: Hidden with spaces around "=" still counts, Hidden=false counts as on, a commented
    // line is ignored, Hidden in another group is ignored, and an empty file counts as on.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"# Hidden=true\n[Desktop Entry]\nExec=x\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action Quit]\nHidden=true\n", true},
        {"", true},
    };
    for (const Case& c : cases) {
        write(entry(), c.content);
        EXPECT_EQ(item().enabled(), c.enabled) << c.content;
    }
    // Switching on replaces a hidden entry with a live one.
    write(entry(), "[Desktop Entry]\nHidden=true\n");
    LoginItem login = item();
    ASSERT_TRUE(login.setEnabled(true));
    EXPECT_TRUE(login.enabled());
}

// The system entry cannot be removed, so switching off writes a user entry with Hidden=true under
// the same name, and switching on again makes it live.
TEST_F(LoginItemTest, ASystemEntryIsTurnedOffWithAHiddenEntryOfTheUsersOwn) {
    write(systemFolder() + "/orbo-visualizer.desktop",
          "[Desktop Entry]\nType=Application\nExec=OrboDisplay\n");
    LoginItem login = item();
    EXPECT_TRUE(login.enabled());
    ASSERT_TRUE(login.setEnabled(false));
    EXPECT_TRUE(QFile::exists(entry()));
    EXPECT_TRUE(LoginItem::isHidden(read(entry())));
    EXPECT_FALSE(login.enabled());
    ASSERT_TRUE(login.setEnabled(true));
    EXPECT_TRUE(login.enabled());
}

TEST_F(LoginItemTest, TheProgramPathIsQuotedForTheExecLine) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Worked examples: a space needs only the surrounding quotes; a quote becomes two backslashes
    // and the quote; $ and ` get two backslashes each; one backslash becomes four; % is doubled.
    const Case cases[] = {
        {"/opt/Orbo Visualizer/OrboDisplay", "\"/opt/Orbo Visualizer/OrboDisplay\""},
        {"/home/a\"b/OrboDisplay", "\"/home/a\\\\\"b/OrboDisplay\""},
        {"/home/$HOME/`x`", "\"/home/\\\\$HOME/\\\\`x\\\\`\""},
        {"/home/a\\b", "\"/home/a\\\\\\\\b\""},
        {"/home/100%/OrboDisplay", "\"/home/100%%/OrboDisplay\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginItem::execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
    // A path with a newline yields an empty argument and empty content, so switching on fails and
    // nothing is enabled.
    EXPECT_TRUE(LoginItem::execArgument("/home/a\nb").isEmpty());
    EXPECT_TRUE(LoginItem::entryContent("/home/a\nb").isEmpty());
    LoginItem login = item("/home/a\nb");
    EXPECT_FALSE(login.setEnabled(true));
    EXPECT_FALSE(login.enabled());
}

TEST_F(LoginItemTest, AFolderThatCannotBeMadeLeavesItOff) {
    write(dir.filePath("config/autostart"), "a file where the folder should be");
    LoginItem login = item();
    EXPECT_FALSE(login.setEnabled(true));
    EXPECT_FALSE(login.enabled());
}

TEST_F(LoginItemTest, TheUsersEntryLivesUnderTheConfigFolder) {
    const EnvironmentVariable home("XDG_CONFIG_HOME", dir.filePath("home-config").toUtf8());
    EXPECT_EQ(LoginItem::defaultEntryPath(), dir.filePath("home-config/autostart/orbo-visualizer.desktop"));
    // Each folder in the list gets "/autostart" appended, and the relative entry is dropped.
    const EnvironmentVariable dirs("XDG_CONFIG_DIRS", "/etc/one:relative:/etc/two");
    EXPECT_EQ(LoginItem::defaultSystemFolders(), QStringList({"/etc/one/autostart", "/etc/two/autostart"}));
}

} // namespace
