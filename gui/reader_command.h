// Where the command-line reader is, and the argument lists the front end runs it with.
// Arguments go to the reader as they are (no shell); the password never is one.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace gui {

class ProgressPipe;

inline constexpr char kReaderProgramName[] = "tesmera-readerc";

// The reader beside our own executable when it is there and executable, else the
// first one in the PATH-style list `searchPath`; empty when there is none.
QString locateReader(const QString& ownDirectory, const QString& searchPath);
// The first executable `name` in the absolute directories of the PATH-style list
// `searchPath` (a relative entry would depend on the working folder); empty if none.
QString findInSearchPath(const QString& name, const QString& searchPath);

// The document's path as an argument: absolute, so a name like "-help" stays a file name.
QString documentArgument(const QString& document);

QStringList guiCallArguments(const QString& document);
QStringList errorStringArguments(int code, const QString& document);
struct DecodeRequest {
    QString document;
    QString userName; // empty: no -username, the reader reads the name from stdin
    bool withUserName = true;
    bool withPassword = true; // false (flag bit 31): no credentials at all
    QString outDir;
    QString viewer;       // absolute path of the program for the first file, or empty
    int progressFd = -1;  // the descriptor the reader writes its progress to, or -1
    bool details = false; // -verbose: the cause of a failure on standard error
};

QStringList decodeArguments(const DecodeRequest& request);

// Makes `process`'s child end with the front end: it gets SIGTERM when the front end
// dies (so the reader still removes the file it writes), and ends at once when the
// front end is already gone by the time it starts. `input`, unless -1, becomes the
// child's standard input; `progress`, unless null, gets its descriptor in place.
void endWithFrontEnd(QProcess& process, int input = -1, const ProgressPipe* progress = nullptr);

} // namespace gui
