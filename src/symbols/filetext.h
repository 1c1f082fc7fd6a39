#pragma once

#include <QByteArray>
#include <QString>

// A file's text read as SexprParser::readFile reads it (same checks, same messages, carriage
// returns dropped, a byte-order mark skipped), held where the system allows in pages of its
// own outside the heap. A large text freed on the heap leaves a hole that the records parsed
// from it keep from being given back: loading the installed libraries held about their size
// again after every text was gone.
class FileText
{
public:
    FileText() = default;
    ~FileText();
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    bool read(const QString& path, QString* error);
    const char* data() const { return m_pages ? m_pages + m_offset : m_bytes.constData(); }
    qsizetype size() const { return m_pages ? m_size - m_offset : m_bytes.size(); }

private:
    void release();

    QByteArray m_bytes; // when no pages of its own could be had
    char* m_pages = nullptr;
    size_t m_mapped = 0;
    qsizetype m_size = 0;
    qsizetype m_offset = 0;
};
