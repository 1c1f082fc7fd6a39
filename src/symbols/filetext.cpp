/*
 * Reads a file's text into anonymous memory pages and reuses those pages between reads, so that
 * they need not be faulted in again. read() takes pages from the shared pool for a large text,
 * else from the thread's kept block, else from a new mapping; it then fills them, drops carriage
 * returns in place and steps over a byte-order mark. release() hands the pages on for a later read
 * or unmaps them. An empty file, a failed mapping or a file that grew goes through
 * SexprParser::readFile into m_bytes instead.
 */
#include "filetext.h"

#include "sexprparser.h"

#include "model/inputfile.h"
#include "symbols/startsnapshot.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

namespace {

// The pages a KeepPages scope holds on this thread between two texts.
struct KeptPages
{
    bool active = false;
    char* pages = nullptr;
    size_t size = 0;
};

// One per thread, so reads and releases touch it without a lock.
thread_local KeptPages kept;

void unmapPages(char* pages, size_t size)
{
#ifdef Q_OS_UNIX
    if (pages)
        munmap(pages, size);
#endif
}

} // namespace

FileText::KeepPages::KeepPages()
{
    kept.active = true;
}

FileText::KeepPages::~KeepPages()
{
    unmapPages(kept.pages, kept.size);
    kept = {};
}

FileText::SharedPages::~SharedPages()
{
    drop();
}

void FileText::SharedPages::drop()
{
    // Swapped out under the lock and unmapped after it, so other threads do not wait for the
    // system calls.
    std::vector<Pages> held;
    {
        const std::lock_guard lock(m_mutex);
        held.swap(m_free);
    }
    for (const Pages& p : held)
        unmapPages(p.pages, p.size);
}

FileText::SharedPages::Pages FileText::SharedPages::take(size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    // Best fit: with 4, 8 and 16 MiB held, a request for 5 MiB gets the 8. The block leaves the
    // list, so it has one owner until give().
    auto best = m_free.end();
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        if (it->size >= bytes && (best == m_free.end() || it->size < best->size))
            best = it;
    }
    if (best == m_free.end())
        return {};
    const Pages found = *best;
    m_free.erase(best);
    return found;
}

void FileText::SharedPages::give(Pages pages)
{
    const std::lock_guard lock(m_mutex);
    m_free.push_back(pages);
}

FileText::~FileText()
{
    release();
}

void FileText::release()
{
    if (m_pages && m_shared) {
        // The whole mapped size goes back, not the text's length, as take() chooses by it.
        m_shared->give({m_pages, m_mapped});
    } else if (m_pages && kept.active && m_mapped <= KeepPages::KeptBytes && m_mapped > kept.size) {
        // The thread keeps one block, the larger: a text that goes while a smaller block is held
        // replaces it, and one no larger is unmapped.
        unmapPages(kept.pages, kept.size);
        kept.pages = m_pages;
        kept.size = m_mapped;
    } else {
        unmapPages(m_pages, m_mapped);
    }
    m_pages = nullptr;
    m_shared = nullptr;
    m_mapped = 0;
    m_size = 0;
    m_offset = 0;
}

bool FileText::read(const QString& path, QString* error, CarriageReturns carriageReturns, SharedPages* shared,
                    bool digest)
{
    release();
    m_bytes.clear();
    m_digest.reset();
#ifdef Q_OS_UNIX
    if (const QString problem = inputFileProblem(path); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const qint64 expected = file.size();
    void* pages = MAP_FAILED;
    size_t mapped = size_t(std::max<qint64>(expected, 0));
    const bool large = shared && expected > qint64(KeepPages::KeptBytes);
    if (large) {
        if (const SharedPages::Pages held = shared->take(size_t(expected)); held.pages) {
            pages = held.pages;
            mapped = held.size;
        } else {
            // Whole huge pages where the system has them: a fault per 2 MiB instead of per 4 KiB.
            constexpr size_t hugePage = size_t(2) << 20;
            // Rounded up: 3 MiB becomes 4 MiB, two huge pages.
            mapped = (mapped + hugePage - 1) / hugePage * hugePage;
            pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#ifdef MADV_HUGEPAGE
            if (pages != MAP_FAILED)
                madvise(pages, mapped, MADV_HUGEPAGE);
#endif
        }
        if (pages != MAP_FAILED)
            m_shared = shared;
    } else if (kept.pages && expected > 0 && size_t(expected) <= kept.size) {
        pages = kept.pages;
        mapped = kept.size;
        // Taken out of the keeping slot, so a second text alive on this thread cannot get the same
        // pages.
        kept.pages = nullptr;
        kept.size = 0;
    } else if (expected > 0) {
        // Within a keeping scope a small text takes a whole kept size at once, so that the
        // pages grow once rather than with every larger file.
        if (kept.active && mapped < KeepPages::KeptBytes)
            mapped = KeepPages::KeptBytes;
        pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (pages != MAP_FAILED) {
        m_pages = static_cast<char*>(pages);
        m_mapped = mapped;
        qint64 used = 0;
        while (used < expected) {
            const qint64 n = file.read(m_pages + used, expected - used);
            if (n < 0) {
                if (error)
                    *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
                release();
                return false;
            }
            if (n == 0)
                break;
            used += n;
        }
        char probe = 0;
        // One byte past the measured size must report the end of the file. A file that shrank
        // skips this test and keeps the bytes it gave.
        if (used == expected && file.read(&probe, 1) != 0) {
            // Grew (or failed) since it was measured: the general reader handles both.
            release();
            return SexprParser::readFile(path, m_bytes, error);
        }
        if (digest)
            m_digest = snapshotDigest(m_pages, qsizetype(used));
        // Text-mode semantics, as readFile: carriage returns vanish. The look costs a tenth of a
        // library load: the copy the kernel makes of a large file does not stay in the cache.
        const bool returnsFound = carriageReturns == CarriageReturns::Drop && std::memchr(m_pages, '\r', size_t(used));
        // The text closes up within its pages; m_mapped keeps the full size for the later
        // unmapping or reuse.
        m_size = returnsFound ? qsizetype(std::remove(m_pages, m_pages + used, '\r') - m_pages) : qsizetype(used);
        // The mark stays in the pages and in m_size; data() and size() both allow for m_offset.
        if (m_size >= 3 && std::equal(m_pages, m_pages + 3, "\xEF\xBB\xBF"))
            m_offset = 3;
        return true;
    }
#endif
    return SexprParser::readFile(path, m_bytes, error);
}
