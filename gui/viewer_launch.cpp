#include "gui/viewer_launch.h"

#include <QFile>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace gui {
namespace {

constexpr int kPollMs = 50;
constexpr int kCannotRun = 127;

} // namespace

ViewerLaunch::ViewerLaunch(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &ViewerLaunch::poll);
}

bool ViewerLaunch::start(const QString& viewer, const QByteArray& file) {
    QByteArray program = QFile::encodeName(viewer);
    QByteArray argument = file;
    char* argv[] = {program.data(), argument.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // The child: async-signal-safe calls only. A session of its own, so that the
        // terminal's signals to the front end do not reach it.
        ::setsid();
        ::execv(argv[0], argv);
        ::_exit(kCannotRun);
    }
    pid_ = pid;
    poll_.start();
    return true;
}

// Not waited for with a blocking call: the viewer may run as long as the user reads.
void ViewerLaunch::poll() {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) {
        return;
    }
    poll_.stop();
    pid_ = 0;
    if (done < 0) {
        emit ended(-1);
        return;
    }
    emit ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

} // namespace gui
