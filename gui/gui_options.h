// The front end's command line: tesmera-reader [-outdir=<folder>] [-keep] [-install] [<document>]
#pragma once

#include <QString>
#include <QStringList>

namespace gui {

struct GuiOptions {
    QString document;  // empty: a file dialog asks for one
    QString outDir;    // empty: a new private folder, deleted after viewing
    bool keep = false; // never delete the extracted files
    bool install = false;
    bool help = false;
    QString error; // set when the command line is wrong
};

// Options are matched exactly, "-outdir" with its value after "="; any other argument
// is the document, and a second one is an error.
GuiOptions parseGuiOptions(const QStringList& arguments);

inline constexpr char kGuiUsage[] =
    "Usage: tesmera-reader [-outdir=<folder>] [-keep] [<document>]\n"
    "       tesmera-reader -install\n";

} // namespace gui
