#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>

#include "model/inputfile.h"

namespace {

// A device that cannot tell its size in advance, as a pipe or a /proc file reports 0.
class UnsizedDevice : public QIODevice
{
public:
    explicit UnsizedDevice(const QByteArray& content)
        : m_content(content)
    { }
    bool isSequential() const override { return true; }
    qint64 size() const override { return 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_content.size() - m_at);
        std::memcpy(data, m_content.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_content;
    qint64 m_at = 0;
};

} // namespace

// Whatever the device says of its size, the read stops one byte past the cap (so a caller can
// refuse the file) and otherwise returns every byte.
TEST(InputFile, ReadAtMostStopsOnePastTheCap)
{
    struct Case
    {
        qsizetype bytes;
        qint64 cap;
        bool unsized;
        qsizetype expected;
    };
    const Case cases[] = {
        {0, 10, false, 0},
        {10, 100, false, 10},
        {10, 10, false, 10},
        {100, 10, false, 11},
        {0, 10, true, 0},
        {10, 100, true, 10},
        {3 << 20, 4 << 20, true, 3 << 20},
        {5 << 20, 4 << 20, true, (4 << 20) + 1},
    };
    for (const Case& c : cases) {
        QByteArray content(c.bytes, 0);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        QBuffer sized(&content);
        UnsizedDevice unsized(content);
        QIODevice* device = c.unsized ? static_cast<QIODevice*>(&unsized) : &sized;
        ASSERT_TRUE(device->open(QIODevice::ReadOnly));
        const QByteArray read = readAtMost(device, c.cap);
        EXPECT_EQ(read.size(), c.expected) << c.bytes << " bytes, cap " << c.cap << (c.unsized ? ", unsized" : "");
        EXPECT_EQ(read, content.left(c.expected));
    }
}
