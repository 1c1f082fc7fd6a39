#include "guihooks/guistartup.h"

#include "guihooks/guitestflags.h"

#include "fetch/secretsstore.h"
#include "mainwindow/apptheme.h"
#include "mainwindow/mainwindow.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QThreadPool>

#include <cstdio>

namespace {

void writeStderr(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString projectArgument(const QStringList& args)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg.startsWith(QLatin1String("--")))
            continue;
        if (!arg.endsWith(QLatin1String(".scprj"), Qt::CaseInsensitive))
            continue;
        if (QFileInfo(arg).isFile())
            return arg;
    }
    return {};
}

QString startupFileArgument(const QStringList& args)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1String("--")))
            return args.at(i);
    }
    return {};
}

bool openStartupFile(MainWindow& window, const QString& path, QString* error, QString* warning)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QObject::tr("No such file: %1").arg(path);
        return false;
    }
    if (path.endsWith(QLatin1String(".netlist.json"), Qt::CaseInsensitive))
        return window.loadNetlistFile(path, error, warning);
    if (window.openProject(path, error, warning))
        return true;
    // A KiCad or LTspice schematic named here is no project; say where it goes in.
    if (error && !path.endsWith(QLatin1String(".scprj"), Qt::CaseInsensitive))
        *error += QObject::tr("\n%1 is not a Kelvora project (.scprj). Schematics from other programs are "
                              "brought in with File > Import.")
                      .arg(QFileInfo(path).fileName());
    return false;
}

int runGuiStartup(QApplication& app, const QStringList& args, std::function<void()> afterFirstPaint)
{
    seedDefaultSecrets();
    seedDigikeySandboxDefault();
    QSettings settings;

    applyLightPalette(&app);

    const QString family = settings.value(QStringLiteral("ui/font/family"), QString()).toString();
    const int pointSize = settings.value(QStringLiteral("ui/font/pointSize"), -1).toInt();
    if (!family.isEmpty() && pointSize > 0)
        QApplication::setFont(QFont(family, pointSize));

    int status = 0;
    {
        // Qt's raster engine hands each large blend to the global thread pool, so the first paint
        // would start a thread per core for a few small fills and wait on them; one thread does
        // them sooner. The pool gets its threads back once the canvas has painted, or when the
        // window goes without painting.
        QThreadPool* pool = QThreadPool::globalInstance();
        const int poolThreads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        const auto restorePool = qScopeGuard([pool, poolThreads] { pool->setMaxThreadCount(poolThreads); });
        MainWindow window;
        window.runAfterFirstPaint([pool, poolThreads] { pool->setMaxThreadCount(poolThreads); });
        if (afterFirstPaint)
            window.runAfterFirstPaint(std::move(afterFirstPaint));
        window.showWithSavedGeometry();

        // A library file that cannot be used is left out with a word, never the end of the start.
        const GuiTestFlags hooks = parseGuiTestFlags(args);
        if (const QString skipped = window.session().libraries().startWarning(); !skipped.isEmpty()) {
            for (const QString& line : skipped.split(QLatin1Char('\n')))
                writeStderr(QStringLiteral("warning: %1\n").arg(line));
            if (!schedulesGuiTestHook(hooks))
                QMessageBox::warning(&window, QObject::tr("Libraries left out"), skipped, QMessageBox::Ok);
        }

        // Stored keys a damaged key file keeps from being read are said before anyone types a
        // new one that could not be stored either.
        if (const QString keys = secretKeyFileProblem(); !keys.isEmpty()) {
            writeStderr(QStringLiteral("warning: %1\n").arg(keys));
            if (!schedulesGuiTestHook(hooks))
                QMessageBox::warning(&window, QObject::tr("Stored keys cannot be read"), keys, QMessageBox::Ok);
        }

        // An existing project among the arguments wins; otherwise the first file named is tried,
        // so that a file the editor cannot open says why instead of leaving an empty editor.
        const QStringList files = withoutGuiTestFlags(args);
        QString projectPath = projectArgument(files);
        if (projectPath.isEmpty())
            projectPath = startupFileArgument(files);
        if (!projectPath.isEmpty()) {
            QString error;
            QString warning;
            // Nobody answers a box in a hook run: what the file held that was not used goes to
            // standard error there.
            const bool unattended = schedulesGuiTestHook(hooks);
            const bool opened = openStartupFile(window, projectPath, &error, unattended ? &warning : nullptr);
            if (!warning.isEmpty()) {
                for (const QString& line : warning.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    writeStderr(QStringLiteral("warning: %1\n").arg(line));
            }
            if (!opened) {
                writeStderr(QStringLiteral("open project from argument failed: %1\n").arg(error));
                // Nobody answers a box in a hook run; standard error has said it.
                if (!schedulesGuiTestHook(hooks))
                    QMessageBox::warning(&window, QObject::tr("Open project failed"), error, QMessageBox::Ok);
            }
        } else if (!args.contains(QStringLiteral("--no-recent"))) {
            const QString recent = window.mostRecentProject();
            if (!recent.isEmpty() && QFileInfo::exists(recent)) {
                QString error;
                if (!window.openProject(recent, &error))
                    writeStderr(QStringLiteral("auto-open recent failed: %1\n").arg(error));
            }
        }

        if (const std::optional<int> early = scheduleGuiTestHooks(window, hooks))
            return *early;
        status = QApplication::exec();
    }
    return status;
}
