// Where the process's resident memory lies: malloc's heap (in use, and freed but kept), the
// other anonymous mappings (large blocks, driver buffers, compiled shader code), the pages of
// the libraries (Mesa's driver, LLVM, Qt, the rest) and shared memory (the window's image).
#pragma once

#include <QString>

namespace orbo::bench {

struct MemoryBreakdown {
    double residentMb = 0;
    double heapInUseMb = 0, heapFreeMb = 0; // malloc's arenas (mallinfo2)
    double mmappedMb = 0;                   // malloc's blocks of their own
    double anonymousMb = 0;                 // every private anonymous page, the heap's included
    double driverMb = 0, llvmMb = 0, qtMb = 0, otherFilesMb = 0;
    double sharedMb = 0; // shared memory: the X server's image of the window

    static MemoryBreakdown now();
    // "resident 123 MB = anonymous 80 (heap 40 in use + 12 kept free, 10 own blocks) + ..."
    QString text() const;
};

} // namespace orbo::bench
