#include "saver/inhibit/X11Suspensions.h"

#include <QFile>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <vector>

namespace orbo::inhibit {

namespace {

// The process id of each client, by the client's resource base; 0 where the server cannot tell.
std::vector<std::pair<XID, pid_t>> clientPids(Display* display, const XResClient* clients, int count) {
    std::vector<std::pair<XID, pid_t>> pids;
    std::vector<XResClientIdSpec> specs(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        specs[std::size_t(i)] = {clients[i].resource_base, XRES_CLIENT_ID_PID_MASK};
    long valueCount = 0;
    XResClientIdValue* values = nullptr;
    // This call answers Success (0) where the others answer non-zero: its results tell.
    if (count > 0) XResQueryClientIds(display, count, specs.data(), &valueCount, &values);
    if (values) {
        for (long v = 0; v < valueCount; ++v)
            pids.emplace_back(values[v].spec.client, XResGetClientPid(&values[v]));
        XResClientIdsDestroy(valueCount, values);
    }
    return pids;
}

pid_t pidOf(const std::vector<std::pair<XID, pid_t>>& pids, XID client) {
    for (const auto& [base, pid] : pids)
        if (base == client) return std::max<pid_t>(pid, 0);
    return 0;
}

QString programName(pid_t pid) {
    if (pid <= 0) return QString();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
}

std::optional<Suspension> fromResources(Display* display, pid_t ownPid) {
    int clientCount = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(display, &clientCount, &clients)) return std::nullopt; // non-zero: answered
    // The server names resource types by atoms it makes as it answers; asking for the name
    // makes the same atom.
    const Atom suspendType = XInternAtom(display, "SaverSuspend", False);
    const auto pids = clientPids(display, clients, clientCount);
    std::optional<Suspension> found;
    for (int i = 0; i < clientCount && !found; ++i) {
        const pid_t pid = pidOf(pids, clients[i].resource_base);
        if (pid == ownPid) continue;
        int typeCount = 0;
        XResType* types = nullptr;
        if (!XResQueryClientResources(display, clients[i].resource_base, &typeCount, &types)) continue;
        for (int t = 0; t < typeCount; ++t)
            if (types[t].resource_type == suspendType && types[t].count > 0)
                found = Suspension{pid, programName(pid)};
        XFree(types);
    }
    XFree(clients);
    return found;
}

// Without X-Resource: the server's own screen saver would have come on by now, unless a client
// holds it off (or this process does: not while the idle check asks).
std::optional<Suspension> fromServerTimeout(Display* display) {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    XScreenSaverInfo info{};
    if (timeout <= 0 || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info))
        return std::nullopt;
    const bool pastTimeout = info.idle > static_cast<unsigned long>(timeout) * 1000ul + 1000ul;
    if (info.state == ScreenSaverOff && pastTimeout) return Suspension{};
    return std::nullopt;
}

} // namespace

std::optional<Suspension> otherClientSuspension(Display* display, pid_t ownPid) {
    if (!display) return std::nullopt;
    int event = 0, error = 0;
    if (XResQueryExtension(display, &event, &error)) return fromResources(display, ownPid);
    if (XScreenSaverQueryExtension(display, &event, &error)) return fromServerTimeout(display);
    return std::nullopt;
}

} // namespace orbo::inhibit
