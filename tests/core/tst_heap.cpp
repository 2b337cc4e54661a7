#include "base/heap.h"

#include <QTest>

#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// The start's reserve against the allocator itself: what it keeps, and that
// it all goes back once the start is over.
class TestHeap : public QObject {
    Q_OBJECT

private slots:
    void startReserveIsKeptUntilTheStartEnds() {
#ifndef __GLIBC__
        QSKIP("glibc's allocator only");
#else
        constexpr std::size_t mib = 1024 * 1024;
        const std::size_t before = mallinfo2().arena;
        heap::reserveForStart(16 * mib);
        // The cache asks for prompt trimming while the start runs.
        heap::returnFreedPagesPromptly();
        QVERIFY(mallinfo2().arena >= before + 15 * mib);

        // A large buffer of the start (the window's backing store) comes
        // from the reserve, and freeing it trims nothing.
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        void *buffer = std::malloc(4 * mib);
        QVERIFY(buffer);
        std::memset(buffer, 1, 4 * mib);
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
        std::free(buffer);
        QVERIFY(mallinfo2().arena >= before + 15 * mib);

        heap::endStart();
        // What the start left unused goes back, off this thread.
        QTRY_VERIFY_WITH_TIMEOUT(mallinfo2().arena < before + 4 * mib, 5000);
        // And from now on the prompt thresholds hold: a large block is mapped
        // on its own, so freeing it gives it back at once.
        void *large = std::malloc(4 * mib);
        QVERIFY(large);
        QVERIFY(mallinfo2().hblkhd >= mappedBefore + 4 * mib);
        std::free(large);
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#endif
    }
};

QTEST_GUILESS_MAIN(TestHeap)
#include "tst_heap.moc"
