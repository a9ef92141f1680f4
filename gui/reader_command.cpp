#include "gui/reader_command.h"

#include "gui/progress_pipe.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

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
    return findInSearchPath(kReaderProgramName, searchPath);
}

QString findInSearchPath(const QString& name, const QString& searchPath) {
    for (const QString& directory : searchPath.split(':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(directory)) {
            continue;
        }
        const QString candidate = QDir(directory).filePath(name);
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

QStringList decodeArguments(const DecodeRequest& request) {
    QStringList arguments;
    if (request.withUserName && !request.userName.isEmpty()) {
        arguments << QStringLiteral("-username=") + request.userName;
    }
    if (request.withPassword) {
        arguments << QStringLiteral("-passwordfromstdin");
    }
    // Each file carries its name only once it is verified: a cancelled or failed decode
    // never leaves a truncated or unchecked file under an entry's name.
    arguments << QStringLiteral("-atomic");
    if (request.progressFd >= 0) {
        arguments << QStringLiteral("-progressfd=%1").arg(request.progressFd);
    }
    if (request.details) {
        arguments << QStringLiteral("-verbose");
    }
    arguments << QStringLiteral("-outdir=") + request.outDir;
    // The reader starts the viewer itself: it alone knows which file came out first.
    if (!request.viewer.isEmpty()) {
        arguments << QStringLiteral("-openwith=") + request.viewer;
    }
    arguments << documentArgument(request.document);
    return arguments;
}

void endWithFrontEnd(QProcess& process, int input, const ProgressPipe* progress) {
    const pid_t frontEnd = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process.setChildProcessModifier([frontEnd, input, progress] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != frontEnd) {
            ::_exit(127); // the front end died before the signal was set
        }
        if (input >= 0) {
            ::dup2(input, STDIN_FILENO);
        }
        if (progress != nullptr) {
            progress->placeInChild();
        }
    });
}

} // namespace gui
