// tesmera-reader: opens a document by driving tesmera-readerc, in windows.
#include "cli/version.h"
#include "gui/default_texts.h"
#include "gui/gui_options.h"
#include "gui/open_flow.h"
#include "gui/reader_command.h"
#include "gui/start_up.h"
#include "gui/termination_signals.h"
#include "gui/translations.h"

#include <QApplication>
#include <QFileDialog>

#include <cstdio>

namespace {

void nameApplication() {
    QCoreApplication::setApplicationName("tesmera-reader");
    QCoreApplication::setApplicationVersion(cli::kVersion);
}

// The usage, -install and -uninstall, and the message without a display, need no
// window: they run on a QCoreApplication, which needs no display either.
int runWithoutDisplay(int argc, char** argv, const gui::GuiOptions& options) {
    QCoreApplication application(argc, argv);
    nameApplication();
    gui::installTranslations(application);
    if (gui::runsWithoutWindow(options)) {
        return gui::runWithoutWindow(options);
    }
    std::fprintf(stderr, "%s\n", qPrintable(gui::noDisplayMessage()));
    return gui::kNoDisplayStatus;
}

} // namespace

int main(int argc, char** argv) {
    const gui::GuiOptions early = gui::parseGuiOptions(gui::rawArguments(argc, argv));
    if (gui::runsWithoutWindow(early) || !gui::displayNamed()) {
        return runWithoutDisplay(argc, argv, early);
    }
    gui::NoDisplayGuard guard;
    QApplication application(argc, argv);
    guard.release();
    nameApplication();
    QApplication::setWindowIcon(QIcon::fromTheme("tesmera-reader"));
    gui::installTranslations(application);

    // Parsed again: Qt has taken its own options (-platform, ...) out of the list.
    const gui::GuiOptions options = gui::parseGuiOptions(QApplication::arguments().mid(1));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(options.error));
        std::fputs(qPrintable(gui::guiUsage()), stderr);
        return gui::kUsageStatus;
    }

    gui::OpenFlow::Settings settings;
    settings.readerPath =
        gui::locateReader(QApplication::applicationDirPath(), qEnvironmentVariable("PATH"));
    settings.document = options.document;
    settings.outDir = options.outDir;
    settings.keep = options.keep;
    if (settings.document.isEmpty()) {
        settings.document = QFileDialog::getOpenFileName(
            nullptr, gui::defaultText("title"), QString(),
            QCoreApplication::translate("main", "Tesmera documents (*.emdf);;All files (*)"));
        if (settings.document.isEmpty()) {
            return gui::OpenFlow::kNotOpened;
        }
    }

    gui::OpenFlow flow(settings);
    QObject::connect(&flow, &gui::OpenFlow::finished, &application, &QApplication::exit);
    const gui::TerminationSignals termination;
    QObject::connect(&termination, &gui::TerminationSignals::received, &flow, [&flow](int signal) {
        flow.abort();
        gui::TerminationSignals::endBy(signal);
    });
    QApplication::setQuitOnLastWindowClosed(false); // the flow decides when it is over
    flow.start();
    return application.exec();
}
