// -install: registers, for the current user only, the document type (shared-mime-info)
// and a desktop entry that opens such documents with this program; -uninstall takes
// them away again.
#pragma once

#include <QString>
#include <QStringList>

namespace gui {

enum class InstallResult { installed, alreadyInstalled, failed };

// Writes under `dataHome` (the user's XDG data home) only: mime/packages/,
// applications/ and icons/hicolor/scalable/apps/, then refreshes the caches there
// when the tools for it are in PATH. `program` is the absolute path the entry runs.
InstallResult installDesktopIntegration(const QString& dataHome, const QString& program);

// The files installDesktopIntegration writes under `dataHome`, in that order.
QStringList desktopIntegrationFiles(const QString& dataHome);

enum class UninstallResult { removed, notInstalled, failed };

// Removes those files that are there (a symbolic link in their place is removed, never
// followed) and refreshes the caches; `removed` receives the paths taken away.
UninstallResult removeDesktopIntegration(const QString& dataHome, QStringList* removed);

// The user's XDG data home: $XDG_DATA_HOME when absolute, else ~/.local/share.
QString userDataHome();

// An Exec= value that runs `program` on the file: quoted as desktop entries require.
QString desktopExecLine(const QString& program);

} // namespace gui
