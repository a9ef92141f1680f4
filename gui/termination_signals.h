// SIGTERM, SIGINT, SIGHUP and SIGQUIT as a Qt signal, so that the front end can stop
// its reader and remove the plaintext it extracted before it ends.
#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace gui {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (one object at a time); they only write the signal's
    // number to a pipe, which the event loop reads.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts back the handlers that were in place before.
    ~TerminationSignals() override;

    // Ends the process as `signal` would have ended it without a handler.
    [[noreturn]] static void endBy(int signal);

signals:
    void received(int signal);

private:
    static constexpr int kCount = 4;
    struct sigaction previous_[kCount];
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace gui
