// The heap kept as a program that waits in the tray needs it: large blocks stay mapped
// apart, so that freeing them gives their memory back.
#include "platform/ProcessMemory.h"

#include <QTest>

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

class TestProcessMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void largeBlocksStayMappedAfterABiggerOneWasFreed();
};

void TestProcessMemory::largeBlocksStayMappedAfterABiggerOneWasFreed()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the C library's own allocator is not in use");
#else
    ProcessMemory::returnLargeBlocks();
    // Freeing a block of 16 MB would raise glibc's own bound past the next one.
    void *big = std::malloc(16 << 20);
    QVERIFY(big);
    std::free(big);
    const size_t mappedBefore = mallinfo2().hblkhd;
    void *picture = std::malloc(2 << 20);
    QVERIFY(picture);
    QVERIFY(mallinfo2().hblkhd >= mappedBefore + (2 << 20));
    std::free(picture);
    QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#endif
}

QTEST_APPLESS_MAIN(TestProcessMemory)
#include "tst_process_memory.moc"
