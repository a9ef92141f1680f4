// -install: registers, for the current user only, the document type (shared-mime-info)
// and a desktop entry that opens such documents with this program.
#pragma once

#include <QString>

namespace gui {

enum class InstallResult { installed, alreadyInstalled, failed };

// Writes under `dataHome` (the user's XDG data home) only: mime/packages/,
// applications/ and icons/hicolor/scalable/apps/, then refreshes the caches there
// when the tools for it are in PATH. `program` is the absolute path the entry runs.
InstallResult installDesktopIntegration(const QString& dataHome, const QString& program);

// The user's XDG data home: $XDG_DATA_HOME when absolute, else ~/.local/share.
QString userDataHome();

// An Exec= value that runs `program` on the file: quoted as desktop entries require.
QString desktopExecLine(const QString& program);

} // namespace gui
