// The folder a decode extracts into: a new private one by default, or the user's.
#pragma once

#include <QString>
#include <QStringList>

namespace gui {

class OutputFolder final {
public:
    // Where private folders are made, best first: $XDG_RUNTIME_DIR, then /dev/shm when
    // it is a tmpfs (both memory-backed: nothing reaches a disk), then the user's cache
    // folder. Entries that do not exist are left out, the cache folder never.
    static QStringList privateBases();

    // A new folder, mode 0700, in the first of `bases` that can hold one, named after
    // this process (tesmera-reader-<pid>-XXXXXX) so that a later run can tell whether
    // its maker is gone; isValid() false when none can.
    static OutputFolder createPrivate(const QStringList& bases = privateBases());
    // The user's own folder (-outdir): used as it is and never deleted.
    static OutputFolder given(const QString& path);
    // Why files cannot be written into `path` (the system's words: it does not exist,
    // is no folder, or may not be written); empty when they can.
    static QString unusableReason(const QString& path);

    // Removes, in each of `bases`, the private folders whose maker is no longer running
    // (a front end that was killed): only directories of our own user named as
    // createPrivate names them, never through a link. Returns what it removed.
    static QStringList removeAbandoned(const QStringList& bases = privateBases());

    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    bool isOurs() const { return ours_; }

    // Deletes the files in the folder and the folder itself, by their names' bytes
    // (any name, valid UTF-8 or not; the folder is flat, and a symbolic link is
    // removed, never followed). Returns the paths that could not be removed: empty
    // when everything is gone.
    QStringList remove() const;

private:
    QString path_;
    bool ours_ = false;
};

} // namespace gui
