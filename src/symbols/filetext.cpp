#include "filetext.h"

#include "sexprparser.h"

#include "model/inputfile.h"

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

FileText::~FileText()
{
    release();
}

void FileText::release()
{
    if (m_pages && kept.active && m_mapped <= KeepPages::KeptBytes && m_mapped > kept.size) {
        unmapPages(kept.pages, kept.size);
        kept.pages = m_pages;
        kept.size = m_mapped;
    } else {
        unmapPages(m_pages, m_mapped);
    }
    m_pages = nullptr;
    m_mapped = 0;
    m_size = 0;
    m_offset = 0;
}

bool FileText::read(const QString& path, QString* error, CarriageReturns carriageReturns)
{
    release();
    m_bytes.clear();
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
    if (kept.pages && expected > 0 && size_t(expected) <= kept.size) {
        pages = kept.pages;
        mapped = kept.size;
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
        if (used == expected && file.read(&probe, 1) != 0) {
            // Grew (or failed) since it was measured: the general reader handles both.
            release();
            return SexprParser::readFile(path, m_bytes, error);
        }
        // Text-mode semantics, as readFile: carriage returns vanish. The look costs a tenth of a
        // library load: the copy the kernel makes of a large file does not stay in the cache.
        const bool returnsFound = carriageReturns == CarriageReturns::Drop && std::memchr(m_pages, '\r', size_t(used));
        m_size = returnsFound ? qsizetype(std::remove(m_pages, m_pages + used, '\r') - m_pages) : qsizetype(used);
        if (m_size >= 3 && std::equal(m_pages, m_pages + 3, "\xEF\xBB\xBF"))
            m_offset = 3;
        return true;
    }
#endif
    return SexprParser::readFile(path, m_bytes, error);
}
