// The anchor of the start-up benchmark: the least a Qt Widgets program loads and runs before
// its first line of output. With --help it prints a line without an application object, as
// kelvora does; otherwise it shows an empty window.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(QStringLiteral("usage: minimal_qt_widgets [--help]\n").toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    return app.exec();
}
