// tesmera-reader: opens a document by driving tesmera-readerc, in windows.
#include "cli/version.h"
#include "gui/desktop_install.h"
#include "gui/gui_options.h"
#include "gui/message_dialog.h"
#include "gui/open_flow.h"
#include "gui/reader_command.h"

#include <QApplication>
#include <QFileDialog>

#include <cstdio>

namespace {

constexpr int kUsageStatus = 2;

int runInstall() {
    const gui::InstallResult result =
        gui::installDesktopIntegration(gui::userDataHome(), QApplication::applicationFilePath());
    if (result == gui::InstallResult::failed) {
        std::fprintf(stderr, "tesmera-reader: could not write under %s\n",
                     qPrintable(gui::userDataHome()));
        return 1;
    }
    const char* key = result == gui::InstallResult::installed ? "installed" : "alreadyInstalled";
    gui::MessageDialog dialog(QString::fromUtf8(cli::defaultMessageText("infoTitle")),
                              QString::fromUtf8(cli::defaultMessageText(key)),
                              gui::MessageDialog::Buttons::ok);
    dialog.exec();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("tesmera-reader");
    QApplication::setApplicationVersion(cli::kVersion);
    QApplication::setWindowIcon(QIcon::fromTheme("tesmera-reader"));

    const gui::GuiOptions options = gui::parseGuiOptions(QApplication::arguments().mid(1));
    if (!options.error.isEmpty() || options.help) {
        if (!options.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(options.error));
        }
        std::fputs(gui::kGuiUsage, stderr);
        return options.help ? 0 : kUsageStatus;
    }
    if (options.install) {
        return runInstall();
    }

    gui::OpenFlow::Settings settings;
    settings.readerPath =
        gui::locateReader(QApplication::applicationDirPath(), qEnvironmentVariable("PATH"));
    settings.document = options.document;
    settings.outDir = options.outDir;
    settings.keep = options.keep;
    if (settings.document.isEmpty()) {
        settings.document = QFileDialog::getOpenFileName(
            nullptr, QString::fromUtf8(cli::defaultMessageText("title")), QString(),
            QStringLiteral("Tesmera documents (*.emdf);;All files (*)"));
        if (settings.document.isEmpty()) {
            return gui::OpenFlow::kNotOpened;
        }
    }

    gui::OpenFlow flow(settings);
    QObject::connect(&flow, &gui::OpenFlow::finished, &application, &QApplication::exit);
    QApplication::setQuitOnLastWindowClosed(false); // the flow decides when it is over
    flow.start();
    return application.exec();
}
