// The anchor of the start-up benchmark: the least a Qt Widgets program loads and runs. With
// --help it creates its application object and prints a line; otherwise it shows a main window
// with an empty graphics view, and with --first-paint-quit ends right after the view's first
// paint, as kelvora's hook of the same name does.

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

class FirstPaintQuit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(
            QStringLiteral("usage: minimal_qt_widgets [--help | --first-paint-quit]\n").toLocal8Bit().constData(),
            stdout);
        return 0;
    }
    QMainWindow window;
    auto* view = new QGraphicsView(new QGraphicsScene(&window));
    window.setCentralWidget(view);
    window.resize(1280, 800);
    if (argc > 1 && std::strcmp(argv[1], "--first-paint-quit") == 0)
        view->viewport()->installEventFilter(new FirstPaintQuit(view));
    window.show();
    return app.exec();
}
