// Where the command-line reader is, and the argument lists the front end runs it with.
// Arguments go to the reader as they are (no shell); the password never is one.
#pragma once

#include <QString>
#include <QStringList>

namespace gui {

inline constexpr char kReaderProgramName[] = "tesmera-readerc";

// The reader beside our own executable when it is there and executable, else the
// first one in the PATH-style list `searchPath`; empty when there is none.
QString locateReader(const QString& ownDirectory, const QString& searchPath);

// The document's path as an argument: absolute, so a name like "-help" stays a file name.
QString documentArgument(const QString& document);

QStringList guiCallArguments(const QString& document);
QStringList errorStringArguments(int code, const QString& document);
// Empty `userName`: no -username, the reader then reads the name as the first line of
// standard input. `withPassword` false (flag bit 31): no credentials at all.
QStringList decodeArguments(const QString& document, const QString& userName, bool withUserName,
                            bool withPassword, const QString& outDir);

} // namespace gui
