// One document from asking the reader for its texts to deleting the extracted files:
// query -> credentials -> decode (busy window) -> opened and delete confirmation,
// or -> error message (Retry back to the credentials after wrong credentials).
// Every step shows one non-modal window, so the event loop keeps running throughout.
#pragma once

#include "gui/document_texts.h"
#include "gui/output_folder.h"
#include "gui/progress_pipe.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

class QDialog;

namespace gui {

class ViewerLaunch;

class OpenFlow final : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString readerPath; // empty: the reader could not be found
        QString document;
        QString outDir; // empty: a new private folder
        bool keep = false;
    };

    // Exit statuses of the program.
    static constexpr int kOpened = 0;
    static constexpr int kNotOpened = 1;

    explicit OpenFlow(Settings settings, QObject* parent = nullptr);
    ~OpenFlow() override;

    void start();
    // Ends the flow at once (the program was told to end): the reader is stopped and a
    // private folder removed, unless the user already chose to keep the files.
    void abort();

    // The window the flow shows now (null between steps and at the end).
    QDialog* currentWindow() const { return window_; }
    // The running decode's process id, 0 when none runs.
    qint64 decodeProcessId() const;
    const QString& outputFolder() const { return folder_.path(); }

signals:
    void finished(int status);

private:
    // `failure`: the message after wrong credentials, shown inside the dialog.
    void showCredentials(const QString& failure = QString());
    void startDecode(const QString& userName, QByteArray& password);
    void cancelDecode();
    void takeDecodeErrors();
    void takeDecodeOutput();
    void decodeFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void showDecodeFailure(const QByteArray& output, int exitCode, const QString& cause);
    void showViewerMissing(const QString& fallback);
    void openFirstFile();
    void confirmDelete();
    void showLeftBehind(const QStringList& left);
    void showError(const QString& text, bool offerRetry, const QString& cause = QString());
    // The document's text for `key` as a window title naming the document.
    QString titled(const char* key) const;
    void showWindow(QDialog* window);
    void closeWindow();
    void discardFolder();
    void finish(int status);

    struct QueryResult {
        QByteArray answer;
        int exitCode = 0;
        bool ran = false;     // false: it could not start, crashed or answered too much
        bool tooLong = false; // it answered more than an answer can be
    };
    // Runs a query of the reader without blocking; `answered` gets its result.
    void runQuery(const QStringList& arguments, std::function<void(const QueryResult&)> answered);
    void textsAnswered(const QueryResult& result);

    Settings settings_;
    DocumentTexts texts_;
    QString viewer_;       // the xdg-open the decode was given, empty when none was found
    QString userName_;     // as typed last, offered again after wrong credentials
    QStringList written_;  // the files' names in the order the decode wrote them
    QByteArray firstFile_; // the first file's path, as bytes
    std::unique_ptr<ViewerLaunch> viewerLaunch_;
    bool viewerFailed_ = false; // the files could not be shown: the run is no success
    OutputFolder folder_;
    QPointer<QDialog> window_;
    std::unique_ptr<QProcess> decode_;
    std::unique_ptr<ProgressPipe> progress_; // the running decode's figures
    QByteArray decodeOutput_;                // the running decode's standard output, its first MiB
    QByteArray decodeErrors_;                // its standard error: the first lines
    QByteArray decodeErrorsTail_;            // and the last ones, once there are many
    std::unique_ptr<QProcess> query_;
    QByteArray queryAnswer_;
    bool queryTooLong_ = false;
    bool cancelled_ = false;
    bool done_ = false;
};

} // namespace gui
