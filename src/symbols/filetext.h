#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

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

    // While one lives on a thread, the pages of a text read on that thread are kept when the
    // text goes and reused by the next read there: a load of many files then faults its text
    // pages in once per thread instead of once per file. Only texts up to `KeptBytes` are kept.
    class KeepPages
    {
    public:
        static constexpr size_t KeptBytes = size_t(2) << 20;
        KeepPages();
        ~KeepPages();
        KeepPages(const KeepPages&) = delete;
        KeepPages& operator=(const KeepPages&) = delete;
    };

    // Pages of texts larger than KeepPages keeps, handed from one read to the next on any thread
    // while it lives: a load reading its large libraries on several threads then faults their
    // pages in once. Every page goes when it does.
    class SharedPages
    {
    public:
        SharedPages() = default;
        ~SharedPages();
        SharedPages(const SharedPages&) = delete;
        SharedPages& operator=(const SharedPages&) = delete;

        // Gives the pages it holds back to the system; pages in use are held again when their
        // texts go.
        void drop();

    private:
        friend class FileText;
        struct Pages
        {
            char* pages = nullptr;
            size_t size = 0;
        };
        // The smallest held pages of at least `bytes`, or none.
        Pages take(size_t bytes);
        void give(Pages pages);

        std::mutex m_mutex;
        std::vector<Pages> m_free;
    };

    enum class CarriageReturns { Drop, Keep };
    // Keep skips the pass that looks for carriage returns, for a caller that notices them itself
    // (SexprParser::sawCarriageReturn) and then reads again with Drop.
    // With `shared`, a large text takes its pages from it and gives them back when it goes; the
    // caller keeps `shared` alive until then.
    // With `digest`, the digest of the file's bytes as read (before any carriage return goes;
    // startsnapshot.h) is kept for digest(); a text read otherwise has none.
    bool read(const QString& path, QString* error, CarriageReturns carriageReturns = CarriageReturns::Drop,
              SharedPages* shared = nullptr, bool digest = false);
    std::optional<quint64> digest() const { return m_digest; }
    // Lets the text go before the object does.
    void clear() { release(); }
    const char* data() const { return m_pages ? m_pages + m_offset : m_bytes.constData(); }
    qsizetype size() const { return m_pages ? m_size - m_offset : m_bytes.size(); }

private:
    void release();

    QByteArray m_bytes; // when no pages of its own could be had
    char* m_pages = nullptr;
    SharedPages* m_shared = nullptr;
    size_t m_mapped = 0;
    qsizetype m_size = 0;
    qsizetype m_offset = 0;
    std::optional<quint64> m_digest;
};
