/*
 * The constructor takes two holds at once: an X server suspension when the screen saver extension
 * exists, and an asynchronous Inhibit call whose cookie arrives later. The destructor drops both.
 * The shared Cookie lets a reply that arrives after destruction be released at once rather than
 * left standing.
 */
#include "saver/x11/BlankingInhibitor.h"

#include "saver/SaverLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace orbo {

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, service, method);
}

void unInhibit(uint cookie) {
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    // NoBlock sends the call without waiting for the answer, so neither the destructor nor the
    // late-reply handler stalls on the bus.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

} // namespace

BlankingInhibitor::BlankingInhibitor(Display* display, const QString& reason)
    : display_(display), cookie_(std::make_shared<Cookie>()) {
    if (display_) {
        int event = 0, error = 0;
        if (XScreenSaverQueryExtension(display_, &event, &error)) {
            XScreenSaverSuspend(display_, True);
            // The flush makes the server act now rather than at the next request on this
            // connection.
            XFlush(display_);
            // The destructor undoes the suspension only when this flag shows it was made.
            suspended_ = true;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcSaver) << "no session bus; blanking is held off by the X server only";
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Orbo Visualizer") << reason;
    // The constructor does not wait; the call times out after 5000 ms, and the handler frees the
    // watcher with deleteLater.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, [cookie = cookie_](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                qCInfo(lcSaver) << "screen saver service did not inhibit:" << reply.error().message();
                return;
            }
            // Once ended is set, the destructor has already run and will never read value, so the
            // cookie must be released here.
            if (cookie->ended)
                unInhibit(reply.value()); // the picture is gone already
            else
                cookie->value = reply.value();
        });
}

BlankingInhibitor::~BlankingInhibitor() {
    if (suspended_) {
        XScreenSaverSuspend(display_, False);
        XFlush(display_);
    }
    // ended is set before value is read, so a reply still on its way is released by the handler
    // instead.
    cookie_->ended = true;
    if (cookie_->value) unInhibit(*cookie_->value);
}

} // namespace orbo
