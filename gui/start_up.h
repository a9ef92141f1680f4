// What the program does before its first window, or instead of one: the usage,
// -install and -uninstall on standard output with no display needed, and a plain
// message and status 2 when no display can be reached (where Qt itself would abort).
#pragma once

#include <QString>
#include <QStringList>

namespace gui {

struct GuiOptions;

inline constexpr int kUsageStatus = 2;
inline constexpr int kNoDisplayStatus = 2;

// The arguments after the program's name, as the system's encoding gives them.
QStringList rawArguments(int argc, char** argv);

// --help, -install or -uninstall (runsWithoutWindow): prints what was done and
// returns the exit status. A QCoreApplication must exist.
int runWithoutWindow(const GuiOptions& options);

// Whether the environment names a display: $DISPLAY or $WAYLAND_DISPLAY, or a
// QT_QPA_PLATFORM that needs neither (offscreen, vnc, ...).
bool displayNamed();

// "Cannot start: no display ...", in the user's language.
QString noDisplayMessage();

// While one lives, a fatal message from Qt (its platform plugin could not reach the
// display named) ends the program with noDisplayMessage() and kNoDisplayStatus
// instead of an abort. Made before the QApplication, released once it exists.
class NoDisplayGuard final {
public:
    NoDisplayGuard();
    ~NoDisplayGuard() { release(); }
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;

    void release();

private:
    bool active_ = true;
};

} // namespace gui
