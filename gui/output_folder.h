// The folder a decode extracts into: a new private one by default, or the user's.
#pragma once

#include <QString>

namespace gui {

class OutputFolder final {
public:
    // A new folder, mode 0700, under $XDG_RUNTIME_DIR, else under the user's cache
    // folder; isValid() false when neither can hold one.
    static OutputFolder createPrivate();
    // The user's own folder (-outdir): used as it is and never deleted.
    static OutputFolder given(const QString& path);

    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    bool isOurs() const { return ours_; }

    // Deletes the files in the folder and the folder itself (entries are plain names,
    // so the folder is flat; a symbolic link is removed, never followed).
    bool remove() const;

private:
    QString path_;
    bool ours_ = false;
};

} // namespace gui
