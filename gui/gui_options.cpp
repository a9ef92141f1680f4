#include "gui/gui_options.h"

#include <QCoreApplication>

namespace gui {

GuiOptions parseGuiOptions(const QStringList& arguments) {
    GuiOptions options;
    const QString outDirPrefix = QStringLiteral("-outdir=");
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-keep")) {
            options.keep = true;
        } else if (argument == QLatin1String("-install")) {
            options.install = true;
        } else if (argument == QLatin1String("-uninstall")) {
            options.uninstall = true;
        } else if (argument == QLatin1String("-help") || argument == QLatin1String("--help") ||
                   argument == QLatin1String("-h")) {
            options.help = true;
        } else if (argument.startsWith(outDirPrefix)) {
            options.outDir = argument.mid(outDirPrefix.size());
        } else if (options.document.isEmpty()) {
            options.document = argument;
        } else {
            options.error =
                QCoreApplication::translate("GuiOptions", "Invalid parameter [%1]").arg(argument);
        }
    }
    return options;
}

bool runsWithoutWindow(const GuiOptions& options) {
    return options.help || options.install || options.uninstall;
}

QString guiUsage() {
    return QCoreApplication::translate(
        "GuiOptions",
        "Usage: tesmera-reader [-outdir=<folder>] [-keep] [<document>]\n"
        "       tesmera-reader -install | -uninstall | --help\n"
        "\n"
        "Opens a Tesmera encrypted document: asks for its user name and password,\n"
        "extracts it and opens the first file it holds.\n"
        "\n"
        "  -outdir=<folder>  extract into this folder (kept) instead of a private one\n"
        "  -keep             do not offer to delete the extracted files\n"
        "  -install          register the document type and this program for the\n"
        "                    current user (no window needed)\n"
        "  -uninstall        remove what -install registered\n"
        "  -help, --help, -h print this text\n");
}

} // namespace gui
