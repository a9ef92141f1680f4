#include "gui/gui_options.h"

namespace gui {

GuiOptions parseGuiOptions(const QStringList& arguments) {
    GuiOptions options;
    const QString outDirPrefix = QStringLiteral("-outdir=");
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-keep")) {
            options.keep = true;
        } else if (argument == QLatin1String("-install")) {
            options.install = true;
        } else if (argument == QLatin1String("-help")) {
            options.help = true;
        } else if (argument.startsWith(outDirPrefix)) {
            options.outDir = argument.mid(outDirPrefix.size());
        } else if (options.document.isEmpty()) {
            options.document = argument;
        } else {
            options.error = QStringLiteral("Invalid parameter [%1]").arg(argument);
        }
    }
    return options;
}

} // namespace gui
