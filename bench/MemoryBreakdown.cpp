/*
 * Takes a snapshot of where resident memory lies: malloc's totals from mallinfo2 on glibc, then
 * each mapping's Rss from /proc/self/smaps, added to the total and to one category chosen by the
 * mapping's shared flag and path; text() prints the result in whole megabytes.
 */
#include "MemoryBreakdown.h"

#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orbo::bench {

namespace {

constexpr double mib = 1024.0 * 1024.0;

double kbToMb(const QByteArray& value) {
    // smaps gives sizes in kB, so "  1234 kB" trims and splits to "1234", and 1234 / 1024 ≈ 1.21
    // MB; a number that does not parse counts as 0.
    return value.trimmed().split(' ').value(0).toDouble() / 1024;
}

} // namespace

MemoryBreakdown MemoryBreakdown::now() {
    MemoryBreakdown m;
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    m.heapInUseMb = static_cast<double>(info.uordblks) / mib;
    m.heapFreeMb = static_cast<double>(info.fordblks) / mib;
    m.mmappedMb = static_cast<double>(info.hblkhd) / mib;
#endif
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    // Without smaps, only the malloc figures (where glibc supplies them) are set, and every other
    // field stays 0.
    if (!smaps.open(QIODevice::ReadOnly)) return m;
    // A mapping's header line ("start-end perms offset dev inode [path]") and then its fields.
    QByteArray path;
    bool shared = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        // Field lines read "Name: value", with the colon before the first space; a header's first
        // colon sits in its device field, after several spaces.
        const bool header = !line.contains(':') || line.indexOf(':') > line.indexOf(' ');
        if (header && line.contains('-')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            shared = fields.value(1).endsWith('s');
            // The path starts at the sixth field; simplified() has collapsed runs of spaces, so
            // joining with one space rejoins a path that contained spaces and keeps a "(deleted)"
            // suffix.
            path = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
            continue;
        }
        if (!line.startsWith("Rss:")) continue;
        const double mb = kbToMb(line.mid(4));
        m.residentMb += mb;
        // A shared mapping counts as shared memory only when it has no path, lies under /dev/shm
        // or SYSV, or is deleted; other shared file mappings fall through to the path tests, and
        // bracketed names such as [heap] count as anonymous.
        if (shared && (path.isEmpty() || path.startsWith("/dev/shm") || path.startsWith("/SYSV") ||
                       path.contains("(deleted)")))
            m.sharedMb += mb;
        else if (path.isEmpty() || path.startsWith('['))
            m.anonymousMb += mb;
        else if (path.contains("_dri.so") || path.contains("libgallium") || path.contains("libGL"))
            m.driverMb += mb;
        else if (path.contains("libLLVM"))
            m.llvmMb += mb;
        else if (path.contains("libQt6"))
            m.qtMb += mb;
        else
            m.otherFilesMb += mb;
    }
    return m;
}

QString MemoryBreakdown::text() const {
    const auto mb = [](double v) { return QString::number(v, 'f', 0); };
    return QStringLiteral("resident %1 MB = anonymous %2 (malloc: %3 in use, %4 freed but kept, %5 in "
                          "blocks of their own) + shared %6 + Mesa/GL %7 + LLVM %8 + Qt %9 + other files %10")
        .arg(mb(residentMb), mb(anonymousMb), mb(heapInUseMb), mb(heapFreeMb), mb(mmappedMb), mb(sharedMb),
             mb(driverMb), mb(llvmMb), mb(qtMb))
        .arg(mb(otherFilesMb));
}

} // namespace orbo::bench
