/*
 * Handles the command-line tasks that need no window, and the start where no window can be shown.
 * The install and uninstall helpers pass the user's data folder to the desktop integration code
 * and turn its result into printed text and an exit status. The guard works through file-level
 * state: its constructor prepares the message and saves the current Qt message handler, the
 * handler it installs uses both, and release() puts the saved one back.
 */
#include "gui/start_up.h"

#include "gui/default_texts.h"
#include "gui/desktop_install.h"
#include "gui/gui_options.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

namespace gui {
namespace {

QByteArray noDisplayLine; // what the guard's handler writes, prepared beforehand
QtMessageHandler previousHandler = nullptr;

// Qt aborts once a handler returns from a fatal message, so that branch must not return. It writes
// bytes prepared earlier and leaves by _exit, which runs no destructors or exit handlers of a
// half-built application.
void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && previousHandler != nullptr) {
        previousHandler(type, context, message);
        return;
    }
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    // Qt's own text here speaks of reinstalling the program; the cause is the display.
    const ssize_t ignored = ::write(STDERR_FILENO, noDisplayLine.constData(),
                                    static_cast<size_t>(noDisplayLine.size()));
    (void)ignored;
    ::_exit(kNoDisplayStatus);
}

void printLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", qPrintable(text));
}

void printPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        std::printf("  %s\n", qPrintable(path));
    }
}

// Only a failed result gives status 1; finding everything already installed is a success and lists
// the same paths.
int install() {
    const QString home = userDataHome();
    const InstallResult result =
        installDesktopIntegration(home, QCoreApplication::applicationFilePath());
    if (result == InstallResult::failed) {
        printLine(stderr,
                  QCoreApplication::translate("StartUp", "tesmera-reader: could not write under %1")
                      .arg(home));
        return 1;
    }
    printLine(stdout,
              defaultText(result == InstallResult::installed ? "installed" : "alreadyInstalled"));
    printPaths(desktopIntegrationFiles(home));
    return 0;
}

int uninstall() {
    const QString home = userDataHome();
    QStringList removed;
    const UninstallResult result = removeDesktopIntegration(home, &removed);
    // Listed before the result is looked at, so that a partial removal still shows which files
    // went before the error is printed.
    if (!removed.isEmpty()) {
        printLine(stdout, QCoreApplication::translate("StartUp", "Removed:"));
        printPaths(removed);
    }
    if (result == UninstallResult::failed) {
        printLine(stderr, QCoreApplication::translate(
                              "StartUp", "tesmera-reader: could not remove every file under %1")
                              .arg(home));
        return 1;
    }
    if (result == UninstallResult::notInstalled) {
        printLine(stdout, QCoreApplication::translate(
                              "StartUp", "Tesmera Reader is not installed under %1: nothing "
                                         "to remove")
                              .arg(home));
    }
    return 0;
}

} // namespace

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// Help wins over install, and whatever remains is taken as uninstall, so call this only when one
// of the three was asked for.
int runWithoutWindow(const GuiOptions& options) {
    if (options.help) {
        std::fputs(qPrintable(guiUsage()), stdout);
        return 0;
    }
    if (options.install) {
        return install();
    }
    return uninstall();
}

bool displayNamed() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // An unset platform counts as needing a display. "wayland-egl" matches by its prefix and needs
    // one too, while "offscreen" returns true without a look at the display variables.
    const bool needsDisplay = platform.isEmpty() || platform.startsWith(QLatin1String("xcb")) ||
                              platform.startsWith(QLatin1String("wayland"));
    if (!needsDisplay) {
        return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString noDisplayMessage() {
    return QCoreApplication::translate(
        "StartUp", "tesmera-reader: cannot show a window: no display was found (DISPLAY and "
                   "WAYLAND_DISPLAY are not set, or the display named cannot be reached). "
                   "tesmera-readerc opens documents on a terminal.");
}

NoDisplayGuard::NoDisplayGuard() {
    // No application exists yet to install a translator in: this one is asked directly.
    QTranslator own;
    QString text;
    if (own.load(QLocale(), QStringLiteral("tesmera-reader"), QStringLiteral("_"),
                 QStringLiteral(":/i18n"))) {
        // The English text is itself the lookup key; a missing translation comes back empty, and
        // the next statement then falls back to English.
        text = own.translate("StartUp", noDisplayMessage().toUtf8().constData());
    }
    noDisplayLine = (text.isEmpty() ? noDisplayMessage() : text).toLocal8Bit() + '\n';
    // Installed last, when the line is ready. Guards must not overlap: a second would save
    // guardHandler as its own predecessor, and the handler would then call itself.
    previousHandler = qInstallMessageHandler(guardHandler);
}

void NoDisplayGuard::release() {
    if (!active_) {
        return;
    }
    // The destructor calls release() again; the flag keeps that call from replacing a handler
    // installed in the meantime.
    active_ = false;
    qInstallMessageHandler(previousHandler);
}

} // namespace gui
