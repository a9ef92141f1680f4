#include "gui/desktop_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace gui {
namespace {

constexpr char kMimeFile[] = "mime/packages/tesmera-reader.xml";
constexpr char kDesktopFile[] = "applications/tesmera-reader.desktop";
constexpr char kIconFile[] = "icons/hicolor/scalable/apps/tesmera-reader.svg";

QByteArray resource(const char* name) {
    QFile file(QStringLiteral(":/tesmera/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The installed desktop entry is the bundled one with the program's own path.
QByteArray desktopEntry(const QString& program) {
    QByteArray entry = resource("tesmera-reader.desktop");
    entry.replace("Exec=tesmera-reader %f", "Exec=" + desktopExecLine(program).toUtf8());
    return entry;
}

bool hasContent(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == content;
}

bool writeFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path); // written beside and renamed into place
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
}

void refreshCache(const char* tool, const QString& folder) {
    const QString path = QStandardPaths::findExecutable(QLatin1String(tool));
    if (path.isEmpty()) {
        return;
    }
    // Their notes on search paths are for a terminal user, not for this program's caller.
    QProcess refresh;
    refresh.setStandardInputFile(QProcess::nullDevice());
    refresh.setStandardOutputFile(QProcess::nullDevice());
    refresh.setStandardErrorFile(QProcess::nullDevice());
    refresh.start(path, {folder});
    refresh.waitForFinished();
}

void refreshCaches(const QDir& home) {
    refreshCache("update-mime-database", home.filePath("mime"));
    refreshCache("update-desktop-database", home.filePath("applications"));
}

} // namespace

QString userDataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(configured)) {
        return configured;
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString desktopExecLine(const QString& program) {
    // Quoted only when a reserved character needs it: some launchers take the first
    // word of Exec= as it stands.
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        std::any_of(program.begin(), program.end(), [](QChar c) { return kReserved.contains(c); });
    QString value = program;
    value.replace('%', QStringLiteral("%%")); // a lone '%' would start a field code
    if (!needsQuotes) {
        return value + QStringLiteral(" %f");
    }
    // Inside double quotes '"', '`', '$' and '\' take a backslash; then the value's
    // own escaping doubles every backslash again.
    QString quoted;
    for (const QChar c : value) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted.replace('\\', QStringLiteral("\\\\"));
    return '"' + quoted + QStringLiteral("\" %f");
}

InstallResult installDesktopIntegration(const QString& dataHome, const QString& program) {
    // A line end would end the Exec= line: such a path cannot be written as one.
    if (program.contains('\n') || program.contains('\r') || !QDir::isAbsolutePath(program)) {
        return InstallResult::failed;
    }
    const QDir home(dataHome);
    const QString mimePath = home.filePath(kMimeFile);
    const QString desktopPath = home.filePath(kDesktopFile);
    const QString iconPath = home.filePath(kIconFile);
    const QByteArray mime = resource("tesmera-reader.xml");
    const QByteArray desktop = desktopEntry(program);
    const QByteArray icon = resource("tesmera-reader.svg");
    if (mime.isEmpty() || desktop.isEmpty() || icon.isEmpty()) {
        return InstallResult::failed;
    }
    if (hasContent(mimePath, mime) && hasContent(desktopPath, desktop) &&
        hasContent(iconPath, icon)) {
        return InstallResult::alreadyInstalled;
    }
    if (!writeFile(mimePath, mime) || !writeFile(desktopPath, desktop) ||
        !writeFile(iconPath, icon)) {
        return InstallResult::failed;
    }
    refreshCaches(home);
    return InstallResult::installed;
}

QStringList desktopIntegrationFiles(const QString& dataHome) {
    const QDir home(dataHome);
    return {home.filePath(kMimeFile), home.filePath(kDesktopFile), home.filePath(kIconFile)};
}

UninstallResult removeDesktopIntegration(const QString& dataHome, QStringList* removed) {
    bool failed = false;
    for (const QString& path : desktopIntegrationFiles(dataHome)) {
        const QByteArray name = QFile::encodeName(path);
        struct stat info;
        if (::lstat(name.constData(), &info) != 0) {
            continue; // not there: nothing to take away
        }
        if (::unlink(name.constData()) != 0) {
            failed = true;
            continue;
        }
        removed->append(path);
    }
    if (!removed->isEmpty()) {
        refreshCaches(QDir(dataHome));
    }
    if (failed) {
        return UninstallResult::failed;
    }
    return removed->isEmpty() ? UninstallResult::notInstalled : UninstallResult::removed;
}

} // namespace gui
