#pragma once

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

// Reads a whole file; an empty array when it cannot be read.
QByteArray readFileBytes(const QString& path);
// Writes a whole file, replacing it; false on failure.
bool writeFileBytes(const QString& path, const QByteArray& bytes);

// While alive, no file may grow beyond `bytes`: writes past the limit fail (even for root, who
// ignores permissions), so a save can be made to fail halfway through.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old
    { };
    void (*m_oldHandler)(int) = nullptr;
};
