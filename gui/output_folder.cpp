/*
 * Makes the folder that extracted files go into, or wraps one the user named, and can delete it
 * with its contents. createPrivate tries two parents in turn and marks the folder as ours even
 * when both fail, so only the path, through isValid, tells whether there is one.
 */
#include "gui/output_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace gui {
namespace {

QString makeTemporaryFolder(const QString& parent) {
    if (parent.isEmpty() || !QDir().mkpath(parent)) {
        return QString();
    }
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath("tesmera-reader-XXXXXX"));
    // mkdtemp creates the folder with mode 0700 and a name nobody else holds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return QString();
    }
    return QFile::decodeName(pattern);
}

} // namespace

OutputFolder OutputFolder::createPrivate() {
    OutputFolder folder;
    folder.ours_ = true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        folder.path_ = makeTemporaryFolder(runtime);
    }
    if (folder.path_.isEmpty()) {
        folder.path_ = makeTemporaryFolder(
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    }
    return folder;
}

OutputFolder OutputFolder::given(const QString& path) {
    OutputFolder folder;
    folder.path_ = path;
    return folder;
}

bool OutputFolder::remove() const {
    QDir dir(path_);
    bool removed = true;
    // Hidden and System bring in dot files and broken symbolic links; an entry left out here would
    // make rmdir fail.
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : dir.entryList(filter)) {
        const QByteArray entry = QFile::encodeName(dir.filePath(name));
        // unlink stands before the && so that it still runs after an earlier failure; a subfolder
        // fails here and makes the result false.
        removed = ::unlink(entry.constData()) == 0 && removed;
    }
    return ::rmdir(QFile::encodeName(path_).constData()) == 0 && removed;
}

} // namespace gui
