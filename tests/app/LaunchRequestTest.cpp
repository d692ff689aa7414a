// What a start asks of a running instance, as lines over its socket, and the socket's name per
// X display.
#include "app/LaunchRequest.h"

#include "app/SingleInstance.h"

#include <gtest/gtest.h>

using namespace orbo;

namespace {

// lines() must end with "done", which is not passed to readLine. Every other line has to be
// accepted and rebuild a request equal to the one sent. The cases cover an empty style and each
// flag alone or combined.
TEST(LaunchRequest, EveryRequestReadsBackAsItWasSent) {
    const auto request = [](const char* style, bool fullScreen, bool hidden, bool startSaver) {
        LaunchRequest r;
        r.style = QString::fromLatin1(style);
        r.fullScreen = fullScreen;
        r.hidden = hidden;
        r.startSaver = startSaver;
        return r;
    };
    const LaunchRequest requests[] = {
        request("", false, false, false),       request("bars", false, false, false),
        request("eqGraph", true, false, false), request("", false, true, false),
        request("contours", false, true, true), request("", false, false, true),
    };
    for (const LaunchRequest& sent : requests) {
        LaunchRequest read;
        const QList<QByteArray> lines = sent.lines();
        ASSERT_EQ(lines.back(), "done");
        for (const QByteArray& line : lines.mid(0, lines.size() - 1))
            EXPECT_TRUE(read.readLine(line)) << line.toStdString();
        EXPECT_EQ(read, sent) << lines.join(' ').toStdString();
    }
}

// styleNamed ignores case and returns the canonical spelling, and gives an empty string for
// unknown names. readLine rejects an unknown style, an unknown command, an empty line, a path-like
// style and "hide" with an argument. Rejected lines must leave the request equal to a default one.
TEST(LaunchRequest, OnlyKnownStylesAndCommandsAreTaken) {
    EXPECT_EQ(LaunchRequest::styleNamed("BARS"), "bars");
    EXPECT_EQ(LaunchRequest::styleNamed("eqgraph"), "eqGraph");
    EXPECT_EQ(LaunchRequest::styleNamed("mirrored bars"), "");
    LaunchRequest request;
    for (const QByteArray& line : {QByteArray("style nosuch"), QByteArray("quit"), QByteArray(""),
                                   QByteArray("style ../../etc"), QByteArray("hide now")})
        EXPECT_FALSE(request.readLine(line)) << line.toStdString();
    EXPECT_EQ(request, LaunchRequest{});
}

// The screen number after the dot is dropped, so ":0.1" shares ":0"'s key. Colons, slashes and a
// non-ASCII character each become "_", while dots and hyphens stay. An empty display gives an
// empty key and a socket name with no suffix.
TEST(SingleInstance, EachDisplayHasASocketOfItsOwn) {
    struct Case {
        const char* display;
        const char* key;
    };
    for (const Case& c :
         {Case{":0", "_0"}, Case{":0.1", "_0"}, Case{":1", "_1"}, Case{"localhost:10.0", "localhost_10"},
          Case{"host.example.org:2", "host.example.org_2"},
          Case{"/tmp/launch-x/org.xquartz:0", "_tmp_launch-x_org.xquartz_0"}, Case{"h\xc3\xbc:3", "h__3"},
          Case{"", ""}})
        EXPECT_EQ(SingleInstance::instanceKey(QString::fromUtf8(c.display)), c.key) << c.display;
    EXPECT_NE(SingleInstance::socketPath(":0"), SingleInstance::socketPath(":1"));
    EXPECT_TRUE(SingleInstance::socketPath(":0").endsWith("/orbo-visualizer-_0.instance"));
    EXPECT_TRUE(SingleInstance::socketPath("").endsWith("/orbo-visualizer.instance"));
}

} // namespace
