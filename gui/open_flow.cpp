#include "gui/open_flow.h"

#include "gui/busy_dialog.h"
#include "gui/credential_dialog.h"
#include "gui/default_texts.h"
#include "gui/dialog_parts.h"
#include "gui/files_dialog.h"
#include "gui/message_dialog.h"
#include "gui/reader_command.h"
#include "gui/secret_bytes.h"
#include "gui/viewer_launch.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace gui {
namespace {

// Queries answer at once: one that has not answered by then gets a window with Cancel.
constexpr int kWaitWindowDelayMs = 500;
// An answer longer than this is damaged (the 24 texts of a document, or one message).
constexpr qsizetype kMaxAnswerBytes = qsizetype{1} << 20;
constexpr int kCancelWaitMs = 5000;
constexpr int kWrongCredentials = -15;
constexpr int kTruncated = -14;
// The detail line of a failure in the first entry's header.
constexpr char kFirstEntryCause[] = "entry 0:";
constexpr char kLaunchFailure[] = "Could not execute program name specified";
constexpr char kDecodeErrorLabel[] = "Decoding error code : ";

// The reader's own words for a failed query: its report without the code line.
QString readerMessage(const QByteArray& output) {
    QByteArray text = output;
    while (text.startsWith('\n')) {
        text.remove(0, 1);
    }
    if (text.startsWith(kDecodeErrorLabel)) {
        const qsizetype lineEnd = text.indexOf('\n');
        text = lineEnd < 0 ? QByteArray() : text.mid(lineEnd + 1);
    }
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    return shownReaderText(text.toStdString());
}

QString failureCause(const QByteArray& errors) {
    return fromUtf8(failureCauseLine(std::string_view(errors.constData(), errors.size())));
}

// Writes the credential lines into a pipe whose read end becomes the reader's
// standard input; the lines stay in the kernel's pipe buffer, not in Qt's.
int credentialPipe(QByteArray& lines) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        wipeBytes(lines);
        return -1;
    }
    const char* next = lines.constData();
    qsizetype left = lines.size();
    while (left > 0) {
        const ssize_t written = ::write(fds[1], next, static_cast<size_t>(left));
        if (written <= 0) {
            break;
        }
        next += written;
        left -= written;
    }
    ::close(fds[1]);
    wipeBytes(lines);
    if (left > 0) {
        ::close(fds[0]);
        return -1;
    }
    return fds[0];
}

// A path as the reader names it on standard error (C-style escapes: \a \b \t \n \v
// \f \r, "\\" and \xHH) back to its bytes.
QByteArray unescapedPath(const std::string& escaped) {
    static constexpr char kNamed[][2] = {{'a', '\a'}, {'b', '\b'}, {'t', '\t'}, {'n', '\n'},
                                         {'v', '\v'}, {'f', '\f'}, {'r', '\r'}, {'\\', '\\'}};
    QByteArray bytes;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            bytes += escaped[i];
            continue;
        }
        const char next = escaped[++i];
        if (next == 'x' && i + 2 < escaped.size()) {
            bool ok = false;
            const int value = QByteArray(escaped.data() + i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        char named = next;
        for (const auto& [letter, byte] : kNamed) {
            if (letter == next) {
                named = byte;
            }
        }
        bytes += named;
    }
    return bytes;
}

} // namespace

OpenFlow::OpenFlow(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

OpenFlow::~OpenFlow() {
    abort();
}

void OpenFlow::abort() {
    closeWindow();
    if (query_ != nullptr) {
        query_->disconnect(this);
        query_->kill();
        query_->waitForFinished(kCancelWaitMs);
        query_.reset();
    }
    if (decode_ != nullptr && decode_->state() != QProcess::NotRunning) {
        decode_->disconnect(this);
        decode_->terminate(); // the reader removes the file it writes
        if (!decode_->waitForFinished(kCancelWaitMs)) {
            decode_->kill();
            decode_->waitForFinished(kCancelWaitMs);
        }
    }
    decode_.reset();
    // Ended half-way: the files were never shown, or the question never answered.
    if (!done_) {
        discardFolder();
    }
    done_ = true;
}

qint64 OpenFlow::decodeProcessId() const {
    return decode_ != nullptr ? decode_->processId() : 0;
}

void OpenFlow::runQuery(const QStringList& arguments,
                        std::function<void(const QueryResult&)> answered) {
    query_ = std::make_unique<QProcess>();
    queryAnswer_.clear();
    queryTooLong_ = false;
    query_->setProcessChannelMode(QProcess::SeparateChannels);
    query_->setStandardInputFile(QProcess::nullDevice());
    endWithFrontEnd(*query_);
    QProcess* query = query_.get();
    // Read as it comes, so that an endless answer is cut off instead of filling memory.
    connect(query, &QProcess::readyReadStandardOutput, this, [this, query] {
        queryAnswer_ += query->read(kMaxAnswerBytes + 1 - queryAnswer_.size());
        if (queryAnswer_.size() > kMaxAnswerBytes) {
            queryTooLong_ = true;
            query->kill();
        }
    });
    const auto end = [this, query, answered](bool ran) {
        query->disconnect(this);
        if (query->state() == QProcess::Running) {
            query->kill();
            query->waitForFinished(kCancelWaitMs);
        }
        QueryResult result;
        result.answer = queryAnswer_ + query->read(kMaxAnswerBytes + 1 - queryAnswer_.size());
        result.tooLong = queryTooLong_ || result.answer.size() > kMaxAnswerBytes;
        result.ran = ran && !result.tooLong;
        result.exitCode = query->exitCode();
        queryAnswer_.clear();
        query_.release()->deleteLater(); // it may be emitting a signal
        if (qobject_cast<BusyDialog*>(window_) != nullptr) {
            closeWindow();
        }
        answered(result);
    };
    connect(query, &QProcess::finished, this,
            [end](int, QProcess::ExitStatus status) { end(status == QProcess::NormalExit); });
    connect(query, &QProcess::errorOccurred, this, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end(false);
        }
    });
    // A reader that does not answer at once (a hung one, or a document that is a FIFO
    // nobody writes) gets a window whose Cancel ends it.
    QTimer::singleShot(kWaitWindowDelayMs, query, [this, query] {
        if (query_.get() != query) {
            return; // answered already, waiting to be deleted
        }
        auto* waiting = new BusyDialog(texts_, settings_.document);
        connect(waiting, &QDialog::rejected, this, [this] {
            closeWindow();
            if (query_ != nullptr) {
                query_->disconnect(this);
                query_->kill(); // SIGKILL to the query's own process id
                query_->waitForFinished(kCancelWaitMs);
                query_.reset();
            }
            discardFolder();
            finish(kNotOpened);
        });
        showWindow(waiting);
    });
    query->start(settings_.readerPath, arguments);
}

void OpenFlow::start() {
    // What a front end that was killed left behind goes first.
    OutputFolder::removeAbandoned();
    const QFileInfo reader(settings_.readerPath);
    if (settings_.readerPath.isEmpty() || !reader.isFile() || !reader.isExecutable()) {
        // Nothing is known about the document yet: the message is about the program.
        showError(tr("The program %1, which reads the documents, was not found beside this "
                     "program or in PATH.")
                      .arg(kReaderProgramName),
                  false);
        return;
    }
    // The user's folder is checked before anything is asked: a password typed for a
    // decode that cannot write would be asked for nothing.
    if (!settings_.outDir.isEmpty()) {
        const QString problem = OutputFolder::unusableReason(settings_.outDir);
        if (!problem.isEmpty()) {
            showError(tr("The files cannot be extracted into %1: %2")
                          .arg(QFileInfo(settings_.outDir).absoluteFilePath(), problem),
                      false);
            return;
        }
    }
    runQuery(guiCallArguments(settings_.document),
             [this](const QueryResult& result) { textsAnswered(result); });
}

void OpenFlow::textsAnswered(const QueryResult& result) {
    // The reader read the document but its answer does not parse (a text holding a line
    // that starts with a key, or far too long): the document opened, its texts did not.
    const QString unreadableTexts =
        tr("This document's texts could not be read: one of them is too long, or holds a "
           "line that reads as the start of another text.");
    if (result.tooLong) {
        showError(unreadableTexts, false);
        return;
    }
    if (!result.ran) {
        showError(defaultText("cantOpenFile"), false);
        return;
    }
    if (result.exitCode != 0) {
        const QString message = readerMessage(result.answer);
        showError(message.isEmpty() ? defaultText("cantOpenFile") : message, false);
        return;
    }
    std::optional<DocumentTexts> texts =
        DocumentTexts::parse(std::string_view(result.answer.constData(), result.answer.size()));
    if (!texts) {
        showError(unreadableTexts, false);
        return;
    }
    texts_ = std::move(*texts);
    if (texts_.asksCredentials()) {
        showCredentials();
        return;
    }
    QByteArray noPassword;
    startDecode(QString(), noPassword);
}

void OpenFlow::showCredentials(const QString& failure) {
    auto* dialog = new CredentialDialog(texts_, settings_.document);
    if (failure.isEmpty()) {
        dialog->setUserName(userName_);
    } else {
        dialog->showFailure(failure, shownText(texts_, "hyperlinkText"),
                            fromUtf8(texts_.text("hyperlinkUrl")), userName_);
    }
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        QByteArray password = dialog->takePassword();
        userName_ = dialog->userName();
        closeWindow();
        startDecode(userName_, password);
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        closeWindow();
        discardFolder();
        finish(kNotOpened);
    });
    showWindow(dialog);
}

void OpenFlow::startDecode(const QString& userName, QByteArray& password) {
    if (!folder_.isValid()) {
        folder_ = settings_.outDir.isEmpty() ? OutputFolder::createPrivate()
                                             : OutputFolder::given(settings_.outDir);
    }
    if (!folder_.isValid()) {
        wipeBytes(password);
        showError(shownText(texts_, "cantCreateTempFile"), false);
        return;
    }
    const bool withPassword = texts_.asksCredentials();
    const bool withUserName = texts_.asksUserName();
    // An empty user name is not passed as -username=: the reader then reads it as
    // the first line of its standard input, so that line is an empty one.
    QByteArray lines;
    lines.reserve(password.size() + 2); // no reallocation leaves a copy behind
    if (withUserName && userName.isEmpty()) {
        lines.append('\n');
    }
    if (withPassword) {
        lines.append(password).append('\n');
    }
    wipeBytes(password);

    int input = -1;
    if (!lines.isEmpty()) {
        input = credentialPipe(lines);
        if (input < 0) {
            showError(shownText(texts_, "cantCreateTempFile"), false);
            return;
        }
    }

    cancelled_ = false;
    decode_ = std::make_unique<QProcess>();
    decode_->setProgram(settings_.readerPath);
    DecodeRequest request;
    request.document = settings_.document;
    request.userName = userName;
    request.withUserName = withUserName;
    request.withPassword = withPassword;
    request.outDir = folder_.path();
    // Looked up here so that a missing viewer is known: the reader starts it detached
    // and cannot report a failed start.
    // The front end starts the viewer itself, after the decode, so that it sees whether
    // the viewer took the file; looked up in absolute PATH entries only, as the reader is.
    viewer_ = findInSearchPath(QStringLiteral("xdg-open"), qEnvironmentVariable("PATH"));
    request.details = true;
    progress_ = std::make_unique<ProgressPipe>();
    if (progress_->isValid()) {
        request.progressFd = ProgressPipe::kChildFd;
    }
    decode_->setArguments(decodeArguments(request));
    decode_->setStandardInputFile(QProcess::nullDevice());
    // Standard error holds the cause of a failure (-verbose): kept for the message.
    decode_->setProcessChannelMode(QProcess::SeparateChannels);
    endWithFrontEnd(*decode_, input, progress_.get());
    decodeErrors_.clear();
    decodeErrorsTail_.clear();
    connect(decode_.get(), &QProcess::readyReadStandardError, this, &OpenFlow::takeDecodeErrors);
    decodeOutput_.clear();
    connect(decode_.get(), &QProcess::readyReadStandardOutput, this, &OpenFlow::takeDecodeOutput);
    connect(decode_.get(), &QProcess::finished, this, &OpenFlow::decodeFinished);
    connect(decode_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            decodeFinished(-1, QProcess::CrashExit);
        }
    });

    auto* busy = new BusyDialog(texts_, settings_.document);
    connect(busy, &QDialog::rejected, this, &OpenFlow::cancelDecode);
    connect(progress_.get(), &ProgressPipe::progressed, busy, &BusyDialog::setProgress);
    showWindow(busy);
    decode_->start();
    progress_->closeWritingEnd();
    if (input >= 0) {
        ::close(input);
    }
}

void OpenFlow::cancelDecode() {
    if (decode_ == nullptr || decode_->state() == QProcess::NotRunning) {
        return;
    }
    cancelled_ = true;
    // SIGTERM to the child's own process id first: the reader then removes the file it
    // is writing. One that does not end in time is killed; decodeFinished does the rest.
    decode_->terminate();
    QProcess* decode = decode_.get();
    QTimer::singleShot(kCancelWaitMs, decode, [decode] { decode->kill(); });
}

// -verbose names every file written: a document of very many entries must not make
// the front end hold all of that. The first lines (the files' order) and the last ones
// (the cause of a failure) are what is used; the lines between are let go.
void OpenFlow::takeDecodeErrors() {
    constexpr qsizetype kHeadBytes = 1 << 20;
    constexpr qsizetype kTailBytes = 64 << 10;
    const QByteArray more = decode_->readAllStandardError();
    if (decodeErrorsTail_.isEmpty() && decodeErrors_.size() + more.size() <= kHeadBytes) {
        decodeErrors_ += more;
        return;
    }
    if (decodeErrorsTail_.isEmpty()) {
        // The head ends with its last whole line; what follows starts the tail.
        decodeErrorsTail_ = decodeErrors_.mid(decodeErrors_.lastIndexOf('\n') + 1);
        decodeErrors_.truncate(decodeErrors_.size() - decodeErrorsTail_.size());
    }
    decodeErrorsTail_ += more;
    if (decodeErrorsTail_.size() > kTailBytes) {
        const qsizetype cut =
            decodeErrorsTail_.indexOf('\n', decodeErrorsTail_.size() - kTailBytes);
        decodeErrorsTail_.remove(0, cut < 0 ? decodeErrorsTail_.size() : cut + 1);
    }
}

// The decode's report on standard output comes first (the code line, then a message the
// document may word at any length): its first MiB is all that is kept.
void OpenFlow::takeDecodeOutput() {
    const QByteArray more = decode_->readAllStandardOutput();
    decodeOutput_ += more.left(kMaxAnswerBytes - decodeOutput_.size());
}

void OpenFlow::decodeFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (decode_ == nullptr) {
        return;
    }
    takeDecodeOutput();
    const QByteArray output = decodeOutput_;
    decodeOutput_.clear();
    takeDecodeErrors();
    const QByteArray errors = decodeErrors_ + decodeErrorsTail_;
    decodeErrors_.clear();
    decodeErrorsTail_.clear();
    written_.clear();
    firstFile_.clear();
    for (const std::string& path :
         writtenFilePaths(std::string_view(errors.constData(), errors.size()))) {
        if (written_.isEmpty()) {
            firstFile_ = unescapedPath(path);
        }
        written_ << QFileInfo(fromUtf8(path)).fileName();
    }
    if (progress_ != nullptr) {
        progress_->drain();
        progress_.reset();
    }
    decode_->disconnect(this);
    decode_.release()->deleteLater(); // it is emitting this signal
    closeWindow();
    if (cancelled_) {
        discardFolder();
        finish(kNotOpened);
        return;
    }
    const bool exited = exitStatus == QProcess::NormalExit;
    if (exited && exitCode == 0 && firstFile_.isEmpty()) {
        viewerFailed_ = true;
        showViewerMissing(tr("The document was decoded, but no file came out of it."));
        return;
    }
    if (exited && exitCode == 0 && !viewer_.isEmpty()) {
        openFirstFile();
        confirmDelete();
        return;
    }
    if (exited && exitCode == 0) {
        showViewerMissing(
            tr("No program (xdg-open) was found to open the extracted files. They are in %1")
                .arg(folder_.path()));
        return;
    }
    if (exited && exitCode == 1 && output.contains(kLaunchFailure)) {
        showViewerMissing(readerMessage(output));
        return;
    }
    showDecodeFailure(output, exited ? exitCode : -1, failureCause(errors));
}

void OpenFlow::openFirstFile() {
    viewerLaunch_ = std::make_unique<ViewerLaunch>();
    connect(viewerLaunch_.get(), &ViewerLaunch::ended, this, [this](int status) {
        if (status == 0 || done_) {
            return;
        }
        const QString how =
            status < 0 ? tr("it was ended by a signal") : tr("it ended with status %1").arg(status);
        showViewerMissing(tr("%1 could not open %2 (%3). The extracted files are in %4")
                              .arg(viewer_, QFile::decodeName(firstFile_), how, folder_.path()));
    });
    if (!viewerLaunch_->start(viewer_, firstFile_)) {
        showViewerMissing(tr("%1 could not be started. The extracted files are in %2")
                              .arg(viewer_, folder_.path()));
    }
}

void OpenFlow::showDecodeFailure(const QByteArray& output, int exitCode, const QString& cause) {
    const std::optional<int> code =
        parseDecodeErrorCode(std::string_view(output.constData(), output.size()), exitCode);
    if (!code) {
        showError(defaultText("cantOpenFile"), false, cause);
        return;
    }
    const int errorCode = *code;
    runQuery(errorStringArguments(errorCode, settings_.document),
             [this, output, errorCode, cause](const QueryResult& result) {
                 std::optional<std::string> message;
                 if (result.ran && result.exitCode == 0) {
                     message = parseErrorStringAnswer(
                         std::string_view(result.answer.constData(), result.answer.size()));
                 }
                 const QString text = message ? shownReaderText(*message) : readerMessage(output);
                 if (errorCode == kWrongCredentials && texts_.asksCredentials()) {
                     showCredentials(text); // asked again, with the message inside the dialog
                     return;
                 }
                 // With some salts a wrong key makes the first header read as a length past
                 // the end: the reader cannot tell that from a short document and says so.
                 const bool perhapsWrongCredentials =
                     errorCode == kTruncated && cause.startsWith(QLatin1String(kFirstEntryCause));
                 if (perhapsWrongCredentials && texts_.asksCredentials()) {
                     showCredentials(text + QStringLiteral("\n") +
                                     MessageDialog::tr("Cause: %1").arg(cause));
                     return;
                 }
                 showError(text, false, cause);
             });
}

// The files are out but no viewer could be started for the first one; the
// document's own wording wins over ours.
void OpenFlow::showViewerMissing(const QString& fallback) {
    viewerFailed_ = true; // whatever follows, the document was not shown
    QString text = shownText(texts_, "cantOpenViewer");
    if (text.isEmpty()) {
        text = fallback;
    }
    auto* dialog = new MessageDialog(titled("errorTitle"), text, MessageDialog::Buttons::ok,
                                     nullptr, MessageDialog::Kind::warning);
    connect(dialog, &QDialog::finished, this, [this] {
        closeWindow();
        confirmDelete();
    });
    showWindow(dialog);
}

void OpenFlow::confirmDelete() {
    if (!folder_.isOurs() || settings_.keep) {
        finish(kOpened);
        return;
    }
    auto* dialog = new FilesDialog(texts_, settings_.document, folder_.path(), viewer_, written_);
    connect(dialog, &QDialog::accepted, this, [this] {
        closeWindow();
        const QStringList left = folder_.remove();
        if (!left.isEmpty()) {
            showLeftBehind(left);
            return;
        }
        finish(kOpened);
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        closeWindow();
        finish(kOpened); // the files stay for the user
    });
    showWindow(dialog);
}

// Deleting was asked for and did not take everything: the user must know what stays.
void OpenFlow::showLeftBehind(const QStringList& left) {
    constexpr qsizetype kShownPaths = 10;
    QStringList shown = left.mid(0, kShownPaths);
    if (left.size() > kShownPaths) {
        shown << tr("… and %n more", nullptr, static_cast<int>(left.size() - kShownPaths));
    }
    auto* dialog = new MessageDialog(
        titled("errorTitle"),
        tr("These extracted files could not be deleted:\n%1").arg(shown.join('\n')),
        MessageDialog::Buttons::ok);
    connect(dialog, &QDialog::finished, this, [this] {
        closeWindow();
        finish(kNotOpened);
    });
    showWindow(dialog);
}

void OpenFlow::showError(const QString& text, bool offerRetry, const QString& cause) {
    auto* dialog = new MessageDialog(titled("errorTitle"), text,
                                     offerRetry ? MessageDialog::Buttons::retryCancel
                                                : MessageDialog::Buttons::ok);
    dialog->setCause(cause);
    const std::string& url = texts_.text("hyperlinkUrl");
    if (!url.empty()) {
        dialog->setLink(shownText(texts_, "hyperlinkText"), fromUtf8(url));
    }
    connect(dialog, &QDialog::accepted, this, [this, offerRetry] {
        closeWindow();
        if (offerRetry) {
            showCredentials();
            return;
        }
        discardFolder();
        finish(kNotOpened);
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        closeWindow();
        discardFolder();
        finish(kNotOpened);
    });
    showWindow(dialog);
}

QString OpenFlow::titled(const char* key) const {
    return documentWindowTitle(shownText(texts_, key), settings_.document);
}

void OpenFlow::showWindow(QDialog* window) {
    closeWindow();
    window_ = window;
    fitTextsToScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void OpenFlow::closeWindow() {
    if (window_ == nullptr) {
        return;
    }
    QDialog* window = window_;
    window_ = nullptr;
    window->disconnect(this);
    window->hide();
    window->deleteLater();
}

// A folder of our own holds nothing the user asked to keep after a failure.
void OpenFlow::discardFolder() {
    if (folder_.isValid() && folder_.isOurs()) {
        folder_.remove();
    }
    folder_ = OutputFolder();
}

void OpenFlow::finish(int status) {
    if (done_) {
        return;
    }
    if (status == kOpened && viewerFailed_) {
        status = kNotOpened;
    }
    done_ = true;
    emit finished(status);
}

} // namespace gui
