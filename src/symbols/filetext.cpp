#include "filetext.h"

#include "sexprparser.h"

#include "model/inputfile.h"

#include <QFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

FileText::~FileText()
{
    release();
}

void FileText::release()
{
#ifdef Q_OS_UNIX
    if (m_pages)
        munmap(m_pages, m_mapped);
#endif
    m_pages = nullptr;
    m_mapped = 0;
    m_size = 0;
    m_offset = 0;
}

bool FileText::read(const QString& path, QString* error)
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
    void* pages = expected > 0
        ? mmap(nullptr, size_t(expected), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
        : MAP_FAILED;
    if (pages != MAP_FAILED) {
        m_pages = static_cast<char*>(pages);
        m_mapped = size_t(expected);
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
        // Text-mode semantics, as readFile: carriage returns vanish.
        m_size = qsizetype(std::remove(m_pages, m_pages + used, '\r') - m_pages);
        if (m_size >= 3 && std::equal(m_pages, m_pages + 3, "\xEF\xBB\xBF"))
            m_offset = 3;
        return true;
    }
#endif
    return SexprParser::readFile(path, m_bytes, error);
}
