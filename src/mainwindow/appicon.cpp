/*
 * Supplies the application icon through an icon engine that delays decoding. Painting, size
 * queries and additions go through loaded(), which fills an inner QIcon once and then returns that
 * same one. The null check, the key and cloning do not trigger the load, so isNull() has to answer
 * for both states.
 */
#include "mainwindow/appicon.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>

namespace {

// Holds the file's name and reads the picture into an ordinary icon on first use.
class DeferredFileIconEngine : public QIconEngine
{
public:
    explicit DeferredFileIconEngine(QString path)
        : m_path(std::move(path))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return loaded().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return loaded().availableSizes(mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        // Loading comes first here too: loaded() assigns m_icon whole, so a pixmap added before
        // that would be lost.
        loaded().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        loaded().addFile(fileName, size, mode, state);
    }
    bool isNull() override
    {
        // Asked before anything is drawn (is there an icon at all?); the answer must not decode.
        return m_loaded ? m_icon.isNull() : !QFile::exists(m_path);
    }
    QString key() const override { return QStringLiteral("DeferredFileIconEngine"); }
    // The copy takes the load state along: cloned before first use it reads the file itself,
    // cloned later it starts with the icon already read.
    QIconEngine* clone() const override { return new DeferredFileIconEngine(*this); }

private:
    QIcon& loaded()
    {
        if (!m_loaded) {
            // Set whatever the read yields, so a missing file is not tried again at every paint.
            m_loaded = true;
            m_icon = QIcon(m_path);
        }
        return m_icon;
    }

    QString m_path;
    bool m_loaded = false;
    QIcon m_icon;
};

} // namespace

QIcon applicationIcon()
{
    // The QIcon owns the engine and its copies share it, but each call here makes a new engine
    // with its own load.
    return QIcon(new DeferredFileIconEngine(QStringLiteral(":/icons/app_icon.png")));
}
