// The decode's progress from the reader: a pipe whose writing end the reader gets as
// descriptor kChildFd (-progressfd=3), read here as the event loop finds lines in it
// ("progress <read> <size>").
#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class QSocketNotifier;

namespace gui {

struct ProgressCount {
    uint64_t done = 0;
    uint64_t total = 0; // 0: not known
};

// One line without its line end; nullopt when it is not a progress line.
std::optional<ProgressCount> parseProgressLine(std::string_view line);

class ProgressPipe final : public QObject {
    Q_OBJECT
public:
    static constexpr int kChildFd = 3;

    ProgressPipe();
    ~ProgressPipe() override;
    ProgressPipe(const ProgressPipe&) = delete;
    ProgressPipe& operator=(const ProgressPipe&) = delete;

    bool isValid() const { return readFd_ >= 0; }
    // For the child, between fork and exec (async-signal-safe): the writing end
    // becomes kChildFd, open across exec.
    void placeInChild() const;
    // Once the child runs: our copy of the writing end is closed, so the pipe ends
    // when the reader does.
    void closeWritingEnd();
    // Reads what is there now (the decode has ended) and stops watching.
    void drain();

signals:
    void progressed(quint64 done, quint64 total);

private:
    void readAvailable();

    int readFd_ = -1;
    int writeFd_ = -1;
    QByteArray pending_; // a line not complete yet
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace gui
