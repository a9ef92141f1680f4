// The viewer (xdg-open) started on an extracted file by the front end itself and
// watched until it ends, so that a viewer that cannot run the file, or says it failed,
// is known. It runs in a session of its own and outlives the front end.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

namespace gui {

class ViewerLaunch final : public QObject {
    Q_OBJECT
public:
    explicit ViewerLaunch(QObject* parent = nullptr);

    // Starts `viewer` (an absolute path) with `file` (the path's bytes) as its one
    // argument; false when no process could be made.
    bool start(const QString& viewer, const QByteArray& file);

signals:
    // The viewer's exit status (0: it took the file; 127: it could not be run), or -1
    // when a signal ended it.
    void ended(int status);

private:
    void poll();

    pid_t pid_ = 0;
    QTimer poll_;
};

} // namespace gui
