#include "gui/reader_command.h"

#include <QDir>
#include <QFileInfo>

namespace gui {
namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString locateReader(const QString& ownDirectory, const QString& searchPath) {
    const QString beside = QDir(ownDirectory).filePath(kReaderProgramName);
    if (!ownDirectory.isEmpty() && isExecutableFile(beside)) {
        return beside;
    }
    for (const QString& directory : searchPath.split(':', Qt::SkipEmptyParts)) {
        // Only absolute PATH entries: a relative one would depend on the working folder.
        if (!QDir::isAbsolutePath(directory)) {
            continue;
        }
        const QString candidate = QDir(directory).filePath(kReaderProgramName);
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return QString();
}

QString documentArgument(const QString& document) {
    return QFileInfo(document).absoluteFilePath();
}

QStringList guiCallArguments(const QString& document) {
    return {QStringLiteral("-internalguicall"), documentArgument(document)};
}

QStringList errorStringArguments(int code, const QString& document) {
    return {QStringLiteral("-geterrorstring=%1").arg(code), documentArgument(document)};
}

QStringList decodeArguments(const QString& document, const QString& userName, bool withUserName,
                            bool withPassword, const QString& outDir) {
    QStringList arguments;
    if (withUserName && !userName.isEmpty()) {
        arguments << QStringLiteral("-username=") + userName;
    }
    if (withPassword) {
        arguments << QStringLiteral("-passwordfromstdin");
    }
    // The reader opens the first extracted file itself: it alone knows which file that is.
    arguments << QStringLiteral("-outdir=") + outDir << QStringLiteral("-openwith=xdg-open")
              << documentArgument(document);
    return arguments;
}

} // namespace gui
