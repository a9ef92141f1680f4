// The front end's command line:
//   tesmera-reader [-outdir=<folder>] [-keep] [<document>]
//   tesmera-reader -install | -uninstall | --help
#pragma once

#include <QString>
#include <QStringList>

namespace gui {

struct GuiOptions {
    QString document;  // empty: a file dialog asks for one
    QString outDir;    // empty: a new private folder, deleted after viewing
    bool keep = false; // never delete the extracted files
    bool install = false;
    bool uninstall = false;
    bool help = false; // "--help", "-h" or "-help"
    QString error;     // set when the command line is wrong
};

// Options are matched exactly, "-outdir" with its value after "="; any other argument
// is the document, and a second one is an error.
GuiOptions parseGuiOptions(const QStringList& arguments);

// Whether the options ask for something that needs no window.
bool runsWithoutWindow(const GuiOptions& options);

// The usage text, in the user's language, ending with a line end.
QString guiUsage();

} // namespace gui
