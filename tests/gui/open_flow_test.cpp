// The whole front end against the real tesmera-readerc, driven by keyboard only:
// documents made by tesmera-writerc, a recording xdg-open first in PATH.
#include "gui/busy_dialog.h"
#include "gui/credential_dialog.h"
#include "gui/default_texts.h"
#include "gui/files_dialog.h"
#include "gui/message_dialog.h"
#include "gui/open_flow.h"
#include "gui/translations.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>

#include <algorithm>
#include <linux/magic.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// Upper limit for one wait, in milliseconds. The waits that use it poll and end as soon as their
// condition holds, so a passing run does not spend this time.
constexpr int kStepTimeoutMs = 20000;
// Unlike any other test's password, so a scan of the command lines is meaningful.
constexpr char kSlowPassword[] = "Slow-Secret-5d1e93";

} // namespace

class OpenFlowTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void successOpensTheFirstFileAndDeletesAfterConfirmation();
    void wrongPasswordShowsTheDocumentsMessageAndRetryReachesSuccess();
    void expiredDocumentShowsExpired();
    void bit31SkipsTheCredentialDialog();
    void bit28HidesTheUserNameField();
    void escapeInTheCredentialDialogEndsTheFlow();
    void cancelDuringDecodeEndsTheChildAndLeavesNothing();
    void documentThatCannotBeOpenedShowsTheReadersMessage_data();
    void documentThatCannotBeOpenedShowsTheReadersMessage();
    void keepLeavesTheFilesWithoutAsking();
    void missingViewerSaysWhereTheFilesAreThenOffersDeletion();
    void damagedEntryLeavesNoFileInTheUsersFolder();
    void deleteRemovesNamesThatAreNotUtf8AndSaysWhatStays();
    void withoutRuntimeFolderTheFilesGoToMemoryBackedStorage();
    void endedBySignalTheFrontEndLeavesNoReaderAndNoFile_data();
    void endedBySignalTheFrontEndLeavesNoReaderAndNoFile();
    void theDeleteQuestionIgnoresEarlyKeysAndEnterKeeps();
    void aReaderThatDoesNotAnswerShowsAWindowWhoseCancelEndsIt_data();
    void aReaderThatDoesNotAnswerShowsAWindowWhoseCancelEndsIt();
    void fiftyKilobyteTextsStillGiveWindowsThatFitTheScreen();
    void credentialDialogHasTheUsualHelps();
    void busyWindowShowsRealProgress();
    void busyWindowTellsTheTimeLeft();
    void messagesCarryAnIconAndTheCause();
    void inGermanTheFrontEndsOwnWordsAreGerman();
    void aDocumentGoneBeforeTheDecodeGivesAMessage();
    void aWrongPasswordReadAsAShortDocumentAsksAgain();
    void aViewerThatFailsIsShownAndTheRunIsNoSuccess();
    void theViewerIsNeverTakenFromARelativePathEntry();
    void onlyWebLinksWithAHostAndNoUserShowTheirAddress_data();
    void onlyWebLinksWithAHostAndNoUserShowTheirAddress();
    void bidirectionalControlsCannotReorderADocumentsText();
    void anUnusableOutputFolderIsNamedBeforeTheCredentials_data();
    void anUnusableOutputFolderIsNamedBeforeTheCredentials();
    void aDecodeReportOfTensOfMegabytesIsCutOff();
    void aDecodeThatExtractedNoFileIsNoSuccess();

private:
    QString makeDocument(const QString& name, const QStringList& options,
                         const QString& password = QStringLiteral("pw"));
    QString makeDocumentRefusing(const QString& name, const QStringList& options,
                                 const QString& password, const QString& userName,
                                 const QString& wrongPassword, const QString& reported = "-15");
    std::unique_ptr<gui::OpenFlow> startFlow(const QString& document,
                                             const QString& reader = TESMERA_READER_BINARY);
    template <typename Window> Window* waitForWindow(gui::OpenFlow& flow);
    void typeCredentials(const QString& userName, const QString& password);
    void screenshot(QWidget* window, const QString& name);
    void confirmDeletion();
    QString makeLatin1Document();
    QString makeSlowDocument(const QString& name, const QStringList& credentials);
    QStringList openedFiles() const;

    // Holds all generated documents, the fake programs and the runtime directory; QTemporaryDir
    // removes it with its contents when the test object is destroyed.
    QTemporaryDir work_;
    // Where XDG_RUNTIME_DIR points. The flow is expected to make its output folder directly inside
    // it.
    QString runtimeDir_;
    // The file the recording xdg-open appends to. It does not exist until the first run after a
    // test has deleted it.
    QString openedLog_;
};

void useLanguage(QLocale::Language language);

void OpenFlowTest::initTestCase() {
    useLanguage(QLocale::English); // as the program does at its start
    QVERIFY(work_.isValid());
    runtimeDir_ = work_.filePath("runtime");
    QVERIFY(QDir().mkpath(runtimeDir_));
    QFile::setPermissions(runtimeDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_));

    // The recording xdg-open: appends its arguments, one run a line.
    const QString bin = work_.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    openedLog_ = work_.filePath("opened.log");
    QFile opener(bin + "/xdg-open");
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(openedLog_) + "'\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    QDir().mkpath(TESMERA_SCREENSHOT_DIR);
}

// Writes a one-line content file and has the writer pack it into a document. Both take their names
// from the argument: "linked" gives linked.txt and linked.emdf, and a test later looks for
// linked.txt in the output folder. Failure is reported as an empty string, which callers must
// check, because QVERIFY contains a plain return and cannot be used in a function that returns a
// value.
QString OpenFlowTest::makeDocument(const QString& name, const QStringList& options,
                                   const QString& password) {
    const QString content = work_.filePath(name + ".txt");
    QFile file(content);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write("content of " + name.toUtf8() + "\n");
    file.close();
    const QString document = work_.filePath(name + ".emdf");
    QProcess writer;
    // One round keeps the key derivation short, so that tests which are not about timing stay
    // quick.
    QStringList arguments{"-out=" + document, "-rounds=1", "-force"};
    // An empty password leaves the option out altogether; the callers that pass one also pass
    // -nocredentials.
    if (!password.isEmpty()) {
        arguments << "-password=" + password;
    }
    writer.start(TESMERA_WRITER_BINARY, arguments + options + QStringList{content});
    // waitForFinished is also false when the program could not be started, so the exit code is
    // looked at only after a run that ended in time.
    if (!writer.waitForFinished(60000) || writer.exitCode() != 0) {
        qWarning() << "writer failed:" << writer.readAll();
        return QString();
    }
    return document;
}

// A key that is wrong makes the first entry's header fail its check, reported as wrong
// credentials (-15); but now and then, depending on the document's random salt, the
// garbage reads as a length past the document's end, reported as "ends early" (-14). A
// test of what wrong credentials do takes a document where they are reported as such.
QString OpenFlowTest::makeDocumentRefusing(const QString& name, const QStringList& options,
                                           const QString& password, const QString& userName,
                                           const QString& wrongPassword, const QString& reported) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString document = makeDocument(name, options, password);
        if (document.isEmpty()) {
            return QString();
        }
        // -test reports on either stream, as its options say; both are read.
        QProcess reader;
        reader.setStandardInputFile(QProcess::nullDevice());
        reader.setProcessChannelMode(QProcess::MergedChannels);
        reader.start(TESMERA_READER_BINARY,
                     {"-test", "-username=" + userName, "-password=" + wrongPassword, document});
        if (reader.waitForFinished(60000) &&
            reader.readAll().contains("Decoding error code : " + reported.toUtf8() + "\n")) {
            return document;
        }
    }
    return QString();
}

// The flow is already started when the caller receives it, so a QSignalSpy attached afterwards
// counts what is emitted from then on. The caller owns the flow, and it is destroyed even when a
// failed check returns early from the test. A test that needs other settings, such as an output
// directory, builds its flow itself.
std::unique_ptr<gui::OpenFlow> OpenFlowTest::startFlow(const QString& document,
                                                       const QString& reader) {
    gui::OpenFlow::Settings settings;
    settings.readerPath = reader;
    settings.document = document;
    auto flow = std::make_unique<gui::OpenFlow>(settings);
    flow->start();
    return flow;
}

// Waits until the flow shows a window of this kind, active with focus in it.
template <typename Window> Window* OpenFlowTest::waitForWindow(gui::OpenFlow& flow) {
    const auto shown = [&flow] { return qobject_cast<Window*>(flow.currentWindow()) != nullptr; };
    if (!QTest::qWaitFor(shown, kStepTimeoutMs)) {
        qWarning() << "no window of the expected kind, but"
                   << (flow.currentWindow() != nullptr
                           ? flow.currentWindow()->metaObject()->className()
                           : "none")
                   << (flow.currentWindow() != nullptr ? flow.currentWindow()->windowTitle()
                                                       : QString());
        return nullptr;
    }
    auto* window = qobject_cast<Window*>(flow.currentWindow());
    window->activateWindow();
    const auto focused = [window] {
        return QApplication::focusWidget() != nullptr &&
               window->isAncestorOf(QApplication::focusWidget());
    };
    if (!QTest::qWaitForWindowActive(window) || !QTest::qWaitFor(focused, kStepTimeoutMs)) {
        qWarning() << "the window did not take the focus";
        return nullptr;
    }
    return window;
}

// Looks up the focus widget at each press, so a series of keys follows the focus as Tab moves it.
// Some widget must have the focus, which waitForWindow has checked; after a key that closes a
// window, wait for the next window before pressing another.
void pressKey(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
}

// Expects the focus in the dialog's first field and leaves it in the password field, so the caller
// can submit with Enter. A null user name means that the dialog has no such field: nothing is
// typed for it and no Tab is sent. An empty but non-null one would still send the Tab.
void OpenFlowTest::typeCredentials(const QString& userName, const QString& password) {
    if (!userName.isNull()) {
        QTest::keyClicks(QApplication::focusWidget(), userName);
        pressKey(Qt::Key_Tab);
    }
    QTest::keyClicks(QApplication::focusWidget(), password);
}

// A failed QVERIFY here marks the test as failed but by default returns from this helper alone, so
// the caller carries on. Names must differ between calls, since a later picture replaces an
// earlier one of the same name.
void OpenFlowTest::screenshot(QWidget* window, const QString& name) {
    QVERIFY(window->grab().save(QStringLiteral(TESMERA_SCREENSHOT_DIR "/%1.png").arg(name)));
}

// Answers the delete question shown now with its deleting button.
// "Delete" by its mnemonic: Enter would mean Keep.
void OpenFlowTest::confirmDeletion() {
    auto* files = qobject_cast<gui::FilesDialog*>(QApplication::activeWindow());
    QVERIFY2(files != nullptr, QApplication::activeWindow()
                                   ? QApplication::activeWindow()->metaObject()->className()
                                   : "none");
    auto* remove = files->findChild<QPushButton*>("delete");
    QVERIFY(remove != nullptr);
    QTRY_VERIFY(remove->isEnabled()); // the question answers a moment after it appears
    const QKeySequence mnemonic = QKeySequence::mnemonic(remove->text());
    QVERIFY(!mnemonic.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), mnemonic[0].key(),
                    mnemonic[0].keyboardModifiers());
}

// One entry for each run of xdg-open since the log was last deleted. A log that does not exist yet
// means no run and gives an empty list, not a failure, so callers can poll this until the viewer
// has been started. Comparing with a list of one entry also shows that there was no second run so
// far.
QStringList OpenFlowTest::openedFiles() const {
    QFile log(openedLog_);
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

void OpenFlowTest::successOpensTheFirstFileAndDeletesAfterConfirmation() {
    const QString sample = QStringLiteral(TESMERA_SOURCE_DIR "/examples/sample.emdf");
    QFile::remove(openedLog_);
    auto flow = startFlow(sample);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);

    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    QCOMPARE(credentials->windowTitle(), QString("Tesmera sample document — sample.emdf"));
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("userName"));
    typeCredentials("sample", "tesmera");
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("password"));
    screenshot(credentials, "credentials-sample");
    pressKey(Qt::Key_Return);

    auto* files = waitForWindow<gui::FilesDialog>(*flow);
    QVERIFY(files != nullptr);
    QCOMPARE(files->windowTitle(), QString("Tesmera Reader — sample.emdf"));
    // The reader's default question names an Ok button the window does not have:
    // shown by the front end, it is its own words and names the button there is.
    QCOMPARE(files->findChild<QLabel*>("question")->text(),
             QString("Choose Delete once you have finished viewing the document, so that the "
                     "temporary files are deleted."));
    const QString folder = flow->outputFolder();
    auto* list = files->findChild<QTreeWidget*>("files");
    QVERIFY(list != nullptr);
    // In the order they were extracted: the first one is the one opened.
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        names << list->topLevelItem(i)->text(0);
    }
    QCOMPARE(names, (QStringList{"welcome.txt", "release-notes.md", "figures.csv"}));
    QCOMPARE(list->topLevelItem(0)->text(1),
             QLocale().formattedDataSize(QFileInfo(folder + "/welcome.txt").size()));
    QCOMPARE(QApplication::focusWidget(), list);
    QVERIFY(files->findChild<QLabel*>("where")->text().contains(folder));
    QVERIFY(!files->findChild<QLabel*>("icon")->pixmap().isNull()); // a question's icon
    // Never the destructive one by default.
    QVERIFY(files->findChild<QPushButton*>("keep")->isDefault());
    QVERIFY(!files->findChild<QPushButton*>("delete")->isDefault());
    QTRY_VERIFY(files->findChild<QPushButton*>("keep")->isEnabled());
    screenshot(files, "files");

    QCOMPARE(QFileInfo(folder).absolutePath(), runtimeDir_);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QTRY_COMPARE_WITH_TIMEOUT(openedFiles(), QStringList{folder + "/welcome.txt"}, kStepTimeoutMs);

    // Any file opens (Alt+O on the one selected), the folder too (Alt+F).
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(openedFiles().contains(folder + "/figures.csv"), kStepTimeoutMs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(openedFiles().contains(folder), kStepTimeoutMs);

    // "Save a copy…" (Alt+S) copies the selected file where the user types.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(files->saveDialog() != nullptr &&
                                 QApplication::activeWindow() ==
                                     static_cast<QWidget*>(files->saveDialog()),
                             kStepTimeoutMs);
    screenshot(files->saveDialog(), "save-a-copy");
    const QString copy = work_.filePath("copy of welcome.txt");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), copy);
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), kStepTimeoutMs);
    QFile copied(copy);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QFile original(folder + "/welcome.txt");
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), original.readAll());
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == files, kStepTimeoutMs);

    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
    QVERIFY(!QFileInfo::exists(folder));
}

void OpenFlowTest::wrongPasswordShowsTheDocumentsMessageAndRetryReachesSuccess() {
    const QString document = makeDocumentRefusing(
        "linked",
        {"-username=carol", "-string=Title=Board papers",
         "-string=Prompt=These papers are for the board only. Type the user name and "
         "password you were given.\nBoth are case sensitive.",
         "-string=UserNameLabel=Member", "-string=PasswordLabel=Passphrase",
         "-string=CantDecodeFile=Those details do not open the board papers.",
         "-string=HyperlinkText=Forgotten your details?",
         "-string=HyperlinkUrl=https://tesmera.example/help"},
        "right-one", "carol", "wrong-one");
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);

    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    QCOMPARE(credentials->windowTitle(), QString("Board papers — linked.emdf"));
    QStringList labels;
    for (QLabel* label : credentials->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            labels << label->text();
            // The document's words, with a mnemonic of ours on a free letter.
            QCOMPARE(label->buddy()->accessibleName(), QString(label->text()).remove('&'));
        }
    }
    QCOMPARE(labels, (QStringList{"&Member", "&Passphrase"}));
    QVERIFY(credentials->accessibleDescription().startsWith("These papers are for the board"));
    typeCredentials("carol", "wrong-one");
    screenshot(credentials, "credentials-document-texts");
    pressKey(Qt::Key_Return);

    // The same dialog comes back with the document's message and link inside it, the
    // name kept, and typing goes into the emptied password field.
    credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    auto* failure = credentials->findChild<QLabel*>("failure");
    QVERIFY(failure->isVisible());
    QCOMPARE(failure->text(), QString("Those details do not open the board papers."));
    auto* password = credentials->findChild<QLineEdit*>("password");
    QCOMPARE(QApplication::focusWidget(), password);
    QVERIFY(password->text().isEmpty());
    auto* userName = credentials->findChild<QLineEdit*>("userName");
    QCOMPARE(userName->text(), QString("carol"));
    QVERIFY(!userName->hasSelectedText());
    auto* link = credentials->findChild<QPushButton*>("link");
    QVERIFY(link != nullptr);
    QCOMPARE(link->text(), QString("Forgotten your details? (https://tesmera.example/help)"));
    QCOMPARE(link->toolTip(), QString("https://tesmera.example/help"));
    screenshot(credentials, "wrong-password");
    // The link is reached with Tab and followed with Enter, through xdg-open.
    QFile::remove(openedLog_);
    for (int i = 0; i < 8 && QApplication::focusWidget() != link; ++i) {
        pressKey(Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), link);
    pressKey(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(openedFiles(), QStringList{"https://tesmera.example/help"},
                              kStepTimeoutMs);
    // Back to the password with its label's mnemonic (Alt+P).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), password);
    QTest::keyClicks(password, "right-one");
    pressKey(Qt::Key_Return);
    auto* files = waitForWindow<gui::FilesDialog>(*flow);
    QVERIFY(files != nullptr);
    QVERIFY(files->findChild<QPushButton*>("link") == nullptr);
    const QString folder = flow->outputFolder();
    QVERIFY(QFile::exists(folder + "/linked.txt"));
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
    QVERIFY(!QFileInfo::exists(folder));
}

void OpenFlowTest::expiredDocumentShowsExpired() {
    const QString document = makeDocument("expired", {"-username=u", "-expiry=2001-01-01"});
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(waitForWindow<gui::CredentialDialog>(*flow) != nullptr);
    typeCredentials("u", "pw");
    pressKey(Qt::Key_Return);

    auto* error = waitForWindow<gui::MessageDialog>(*flow);
    QVERIFY(error != nullptr);
    QCOMPARE(error->windowTitle(),
             QString::fromUtf8(cli::defaultMessageText("errorTitle")) + " — expired.emdf");
    QCOMPARE(error->findChild<QLabel*>("message")->text(),
             QString::fromUtf8(cli::defaultMessageText("expired")));
    QVERIFY(error->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Retry) == nullptr);
    screenshot(error, "expired");
    const QString folder = flow->outputFolder();
    pressKey(Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    QVERIFY(!QFileInfo::exists(folder));
}

// Also: Enter in the file list means Keep, and the files stay where it said.
void OpenFlowTest::bit31SkipsTheCredentialDialog() {
    const QString document = makeDocument("open", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    QFile::remove(openedLog_);
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(qobject_cast<gui::CredentialDialog*>(flow->currentWindow()) == nullptr);
    auto* files = waitForWindow<gui::FilesDialog>(*flow);
    QVERIFY(files != nullptr);
    screenshot(files, "no-credentials-files");
    const QString folder = flow->outputFolder();
    QTRY_COMPARE_WITH_TIMEOUT(openedFiles(), QStringList{folder + "/open.txt"}, kStepTimeoutMs);
    QCOMPARE(files->findChild<QLabel*>("where")->text(), "Keep leaves the files in " + folder);
    QTRY_VERIFY(files->findChild<QPushButton*>("keep")->isEnabled());
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
    QVERIFY(QFile::exists(folder + "/open.txt"));
    QVERIFY(QDir(folder).removeRecursively());
}

void OpenFlowTest::bit28HidesTheUserNameField() {
    const QString document =
        makeDocument("nouser", {"-nousername", "-string=Prompt=Only a password is needed."});
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    QVERIFY(!credentials->hasUserNameField());
    QVERIFY(credentials->findChild<QLineEdit*>("userName") == nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("password"));
    typeCredentials(QString(), "pw");
    screenshot(credentials, "credentials-no-user-name");
    pressKey(Qt::Key_Return);
    QVERIFY(waitForWindow<gui::FilesDialog>(*flow) != nullptr);
    QVERIFY(QFile::exists(flow->outputFolder() + "/nouser.txt"));
    confirmDeletion();
}

void OpenFlowTest::escapeInTheCredentialDialogEndsTheFlow() {
    auto flow = startFlow(QStringLiteral(TESMERA_SOURCE_DIR "/examples/sample.emdf"));
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(waitForWindow<gui::CredentialDialog>(*flow) != nullptr);
    pressKey(Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    // Checks the whole runtime directory, not one folder, so this also needs the flows of earlier
    // tests to have cleaned up.
    QCOMPARE(QDir(runtimeDir_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The parent of a process, from /proc/<pid>/stat ("pid (name) state ppid ..."; the
// name may itself hold parentheses), or 0 when it cannot be read.
qint64 parentOf(const QString& pid) {
    QFile file("/proc/" + pid + "/stat");
    // A process listed a moment ago may have ended by now. The 0 returned then ends the search for
    // its ancestors.
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray stat = file.readAll();
    // Starts after the last closing parenthesis, so spaces and parentheses in the name do no harm:
    // "42 (my) app) S 7 42" leaves "S 7 42", and field 1 is the parent, 7. Without the trim, the
    // leading space would make an empty first field and shift the others.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).trimmed().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// The command line and environment of this test process and of every process it
// started, directly or not, with the bytes between arguments kept. Processes of
// other programs (another run of this test among them) may use the same password.
QByteArray ourCommandLines() {
    const qint64 self = QCoreApplication::applicationPid();
    QHash<qint64, qint64> parents;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        // Entries that are not process numbers, such as "." or "sys", convert to 0 and are
        // skipped.
        if (const qint64 number = pid.toLongLong(); number > 0) {
            parents.insert(number, parentOf(pid));
        }
    }
    QByteArray all;
    for (auto entry = parents.cbegin(); entry != parents.cend(); ++entry) {
        qint64 ancestor = entry.key();
        // With this process as 100, a child 120 and its child 130, the climb from 130 goes 120,
        // 100 and stops with a match; this process matches without a step. The table is not taken
        // at one instant and numbers can be reused, so the depth limit ends a climb that would run
        // in a circle.
        for (int depth = 0; ancestor > 1 && ancestor != self && depth < 64; ++depth) {
            ancestor = parents.value(ancestor, 0);
        }
        if (ancestor != self) {
            continue;
        }
        for (const char* part : {"/cmdline", "/environ"}) {
            QFile file(QStringLiteral("/proc/%1%2").arg(entry.key()).arg(part));
            // Files that cannot be read, as when the process has just ended, are left out. The
            // newline keeps the end of one file from joining the start of the next into a false
            // match.
            if (file.open(QIODevice::ReadOnly)) {
                all += file.readAll() + '\n';
            }
        }
    }
    return all;
}

// A document whose key derivation keeps the reader busy for about three seconds in this
// build (a sanitizer build is many times slower): its rounds are timed on a probe
// document, since writing a document derives the key once, as reading it does.
QString OpenFlowTest::makeSlowDocument(const QString& name, const QStringList& credentials) {
    const QString content = work_.filePath(name + ".txt");
    QFile file(content);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write("slow\n");
    file.close();
    const auto writeDocument = [&](const QString& path, int rounds) {
        QProcess writer;
        writer.start(TESMERA_WRITER_BINARY, QStringList{"-out=" + path, "-force",
                                                        QStringLiteral("-rounds=%1").arg(rounds)} +
                                                credentials + QStringList{content});
        return writer.waitForFinished(120000) && writer.exitCode() == 0;
    };
    constexpr int kProbeRounds = 200;
    QElapsedTimer probeTime;
    probeTime.start();
    if (!writeDocument(work_.filePath("probe.emdf"), kProbeRounds)) {
        return QString();
    }
    const qint64 probeMs = std::max<qint64>(probeTime.elapsed(), 1);
    const int rounds =
        static_cast<int>(std::clamp<qint64>(kProbeRounds * 3000 / probeMs, 2000, 65535));
    const QString slow = work_.filePath(name + ".emdf");
    return writeDocument(slow, rounds) ? slow : QString();
}

void OpenFlowTest::cancelDuringDecodeEndsTheChildAndLeavesNothing() {
    const QString slow =
        makeSlowDocument("slow-rounds", {"-username=slow", "-password=" + QString(kSlowPassword)});
    QVERIFY(!slow.isEmpty());

    auto flow = startFlow(slow);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(waitForWindow<gui::CredentialDialog>(*flow) != nullptr);
    typeCredentials("slow", kSlowPassword);
    pressKey(Qt::Key_Return);

    auto* busy = waitForWindow<gui::BusyDialog>(*flow);
    QVERIFY(busy != nullptr);
    const qint64 pid = flow->decodeProcessId();
    QVERIFY(pid > 0);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray arguments = cmdline.readAll();
    QVERIFY(arguments.contains("-passwordfromstdin"));
    QVERIFY(arguments.contains("-username=slow"));
    const QByteArray ours = ourCommandLines();
    QVERIFY(ours.contains("-passwordfromstdin")); // the scan reaches the reader
    QVERIFY(!ours.contains(kSlowPassword));
    const QString folder = flow->outputFolder();
    QVERIFY(QFileInfo::exists(folder));
    screenshot(busy, "opening");

    pressKey(Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1); // ended and reaped
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(QDir(runtimeDir_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void OpenFlowTest::documentThatCannotBeOpenedShowsTheReadersMessage_data() {
    QTest::addColumn<QString>("reader"); // a shell script standing in, or empty: the real one
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");
    const QString cantOpen = QString::fromUtf8(cli::defaultMessageText("cantOpenFile"));
    const QString missing = work_.filePath("missing.emdf");
    QTest::newRow("missing file")
        << QString() << missing
        << QString("Could not open file [%1]: No such file or directory").arg(missing);
    QTest::newRow("not a document")
        << QString() << QStringLiteral(TESMERA_SOURCE_DIR "/README.md") << cantOpen;
    QTest::newRow("reader not found")
        << QString("none") << missing
        << QString("The program tesmera-readerc, which reads the documents, was not found");
    QTest::newRow("reader killed") << QString("kill -9 $$") << missing << cantOpen;
    const QString unreadable = "This document's texts could not be read";
    QTest::newRow("reader prints an endless answer")
        << QString("exec yes 'title<=>x'") << missing << unreadable;
    QTest::newRow("a text holds a key line")
        << QString()
        << makeDocument("keyline", {"-username=u", "-string=Prompt=Read this\nerrorTitle<=>x"})
        << unreadable;
    QTest::newRow("reader prints a forged answer")
        << QString("printf 'flags<=>0\\ntitle<=>x\\nerrorTitle<=>forged\\n'") << missing
        << unreadable;
}

void OpenFlowTest::documentThatCannotBeOpenedShowsTheReadersMessage() {
    QFETCH(QString, reader);
    QFETCH(QString, document);
    QFETCH(QString, expected);
    QString program = TESMERA_READER_BINARY;
    if (reader == "none") {
        program = work_.filePath("no-such-reader");
    } else if (!reader.isEmpty()) {
        program = work_.filePath("fake-reader");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + reader.toUtf8() + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    auto flow = startFlow(document, program);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* error = waitForWindow<gui::MessageDialog>(*flow);
    QVERIFY(error != nullptr);
    QVERIFY2(error->findChild<QLabel*>("message")->text().startsWith(expected),
             qPrintable(error->findChild<QLabel*>("message")->text()));
    QVERIFY(error->findChild<QLabel*>("message")->text() != "forged");
    screenshot(error,
               QStringLiteral("cannot-open-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
}

// With an output directory given, the flow must end without a further window. No key is pressed
// after the credentials, so a confirmation would hold the flow back until the wait for finished
// runs out.
void OpenFlowTest::keepLeavesTheFilesWithoutAsking() {
    QTemporaryDir out;
    gui::OpenFlow::Settings settings;
    settings.readerPath = TESMERA_READER_BINARY;
    settings.document = QStringLiteral(TESMERA_SOURCE_DIR "/examples/sample.emdf");
    // This setting is what separates this test from the others, which leave it unset and get a
    // folder of the flow's own.
    settings.outDir = out.path();
    gui::OpenFlow flow(settings);
    QSignalSpy finished(&flow, &gui::OpenFlow::finished);
    flow.start();
    QVERIFY(waitForWindow<gui::CredentialDialog>(flow) != nullptr);
    typeCredentials("sample", "tesmera");
    pressKey(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kStepTimeoutMs);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
    QVERIFY(QFile::exists(out.filePath("welcome.txt")));
    QVERIFY(QFile::exists(out.filePath("figures.csv")));
}

void OpenFlowTest::missingViewerSaysWhereTheFilesAreThenOffersDeletion() {
    const QString document = makeDocument("noviewer", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(work_.filePath("empty-bin")));
    auto flow = startFlow(document);
    auto* notice = waitForWindow<gui::MessageDialog>(*flow);
    qputenv("PATH", path);
    QVERIFY(notice != nullptr);
    const QString folder = flow->outputFolder();
    QCOMPARE(notice->findChild<QLabel*>("message")->text(),
             "No program (xdg-open) was found to open the extracted files. They are in " + folder);
    screenshot(notice, "no-viewer");
    pressKey(Qt::Key_Return);
    auto* confirm = waitForWindow<gui::FilesDialog>(*flow);
    QVERIFY(confirm != nullptr);
    QCOMPARE(confirm->findChild<QLabel*>("question")->text(),
             QString("Choose Delete once you have finished viewing the document, so that the "
                     "temporary files are deleted."));
    QVERIFY(QFile::exists(folder + "/noviewer.txt"));
    QVERIFY(!confirm->findChild<QPushButton*>("open")->isEnabled());
    confirmDeletion();
    QTRY_VERIFY(!QFileInfo::exists(folder)); // a mnemonic clicks the button a moment later
}

// An entry whose integrity check fails at its end: with -outdir, nothing of it may
// stay under its name (the folder is the user's, so nothing else would remove it).
void OpenFlowTest::damagedEntryLeavesNoFileInTheUsersFolder() {
    const QString content = work_.filePath("damaged.bin");
    QFile file(content);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 << 20, 'd'));
    file.close();
    const QString document = work_.filePath("damaged.emdf");
    QProcess writer;
    writer.start(TESMERA_WRITER_BINARY, {"-out=" + document, "-rounds=1", "-force", "-store",
                                         "-username=u", "-password=pw", content});
    QVERIFY(writer.waitForFinished(60000) && writer.exitCode() == 0);
    QFile damaged(document);
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    QVERIFY(damaged.seek(damaged.size() / 2)); // inside the entry's stored data
    QByteArray byte = damaged.read(1);
    byte[0] = static_cast<char>(byte[0] ^ 0x40);
    QVERIFY(damaged.seek(damaged.size() / 2));
    damaged.write(byte);
    damaged.close();

    QTemporaryDir out;
    gui::OpenFlow::Settings settings;
    settings.readerPath = TESMERA_READER_BINARY;
    settings.document = document;
    settings.outDir = out.path();
    gui::OpenFlow flow(settings);
    QSignalSpy finished(&flow, &gui::OpenFlow::finished);
    flow.start();
    QVERIFY(waitForWindow<gui::CredentialDialog>(flow) != nullptr);
    typeCredentials("u", "pw");
    pressKey(Qt::Key_Return);
    auto* error = waitForWindow<gui::MessageDialog>(flow);
    QVERIFY(error != nullptr);
    screenshot(error, "damaged-entry");
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(out.path()).entryList(all).join(","), QString());
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    QVERIFY(QFileInfo::exists(out.path())); // the user's folder itself stays
}

// A document of one entry named "r\xe9sum\xe9.txt" (Latin-1, not valid UTF-8) and a
// second one: the writer is run through the shell so that the name keeps its bytes.
QString OpenFlowTest::makeLatin1Document() {
    const QString folder = work_.filePath("latin1");
    QDir().mkpath(folder);
    const QString document = work_.filePath("latin1.emdf");
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start("/bin/sh", {"-c",
                            "name=$(printf 'r\\351sum\\351.txt') && echo cv > \"$name\" && "
                            "echo notes > notes.txt && \"$0\" -out=\"$1\" -rounds=1 -force "
                            "-nocredentials \"$name\" notes.txt && rm \"$name\"",
                            TESMERA_WRITER_BINARY, document});
    if (!shell.waitForFinished(60000) || shell.exitCode() != 0) {
        qWarning() << "writer failed:" << shell.readAll();
        return QString();
    }
    return document;
}

void OpenFlowTest::deleteRemovesNamesThatAreNotUtf8AndSaysWhatStays() {
    const QString document = makeLatin1Document();
    QVERIFY(!document.isEmpty());
    const QByteArray latin1Name = "r\xe9sum\xe9.txt";
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

    // Everything goes, whatever the names' bytes.
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(waitForWindow<gui::FilesDialog>(*flow) != nullptr);
    const QByteArray folder = QFile::encodeName(flow->outputFolder());
    struct stat info {};
    QCOMPARE(::stat((folder + '/' + latin1Name).constData(), &info), 0);
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
    QCOMPARE(::stat(folder.constData(), &info), -1);
    QCOMPARE(QDir(runtimeDir_).entryList(all), QStringList());

    // Something that cannot be deleted (here a folder put there meanwhile) is named,
    // and the run does not count as a success.
    flow = startFlow(document);
    QSignalSpy again(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(waitForWindow<gui::FilesDialog>(*flow) != nullptr);
    const QString stuck = flow->outputFolder() + "/stuck";
    QVERIFY(QDir().mkpath(stuck + "/inner"));
    confirmDeletion();
    auto* report = waitForWindow<gui::MessageDialog>(*flow);
    QVERIFY(report != nullptr);
    const QString text = report->findChild<QLabel*>("message")->text();
    QVERIFY2(text.contains(stuck), qPrintable(text));
    QVERIFY2(!text.contains("notes.txt"), qPrintable(text));
    screenshot(report, "delete-left-files");
    QVERIFY(!QFileInfo::exists(flow->outputFolder() + "/notes.txt"));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(again.count(), 1);
    QCOMPARE(again.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    QDir(flow->outputFolder()).removeRecursively();
}

void OpenFlowTest::withoutRuntimeFolderTheFilesGoToMemoryBackedStorage() {
    struct statfs shm {};
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC) {
        QSKIP("/dev/shm is no tmpfs here");
    }
    const QString document = makeDocument("memory", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    qunsetenv("XDG_RUNTIME_DIR");
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    const bool shown = waitForWindow<gui::FilesDialog>(*flow) != nullptr;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_));
    QVERIFY(shown);
    const QString folder = flow->outputFolder();
    QCOMPARE(QFileInfo(folder).absolutePath(), QString("/dev/shm"));
    QVERIFY(QFile::exists(folder + "/memory.txt"));
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!QFileInfo::exists(folder));
}

// The process ids of the running children of `parent` whose program is `binary`.
QList<qint64> childrenRunning(qint64 parent, const QString& binary) {
    QList<qint64> found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toLongLong() > 0 && parentOf(pid) == parent &&
            QFileInfo("/proc/" + pid + "/exe").symLinkTarget() ==
                QFileInfo(binary).canonicalFilePath()) {
            found << pid.toLongLong();
        }
    }
    return found;
}

// Running and not a zombie waiting to be reaped.
bool isRunning(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray stat = file.readAll();
    return !stat.mid(stat.lastIndexOf(')') + 1).trimmed().startsWith('Z');
}

void OpenFlowTest::endedBySignalTheFrontEndLeavesNoReaderAndNoFile_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("atTheQuestion"); // else while the reader decodes
    QTest::newRow("SIGTERM while decoding") << SIGTERM << false;
    QTest::newRow("SIGINT while decoding") << SIGINT << false;
    QTest::newRow("SIGHUP while decoding") << SIGHUP << false;
    QTest::newRow("SIGQUIT while decoding") << SIGQUIT << false;
    QTest::newRow("SIGTERM at the delete question") << SIGTERM << true;
    QTest::newRow("SIGKILL while decoding") << SIGKILL << false;
}

// The program itself, run as a child on the same display: ended by a signal, it must
// take its reader and its private folder with it (after SIGKILL, which it cannot
// catch, the reader still ends and the next start removes the folder).
void OpenFlowTest::endedBySignalTheFrontEndLeavesNoReaderAndNoFile() {
    QFETCH(int, signal);
    QFETCH(bool, atTheQuestion);
    static const QString slow = makeSlowDocument("slow-open", {"-nocredentials"});
    static const QString quick = makeDocument("quick-open", {"-nocredentials"}, "");
    QVERIFY(!slow.isEmpty() && !quick.isEmpty());
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const auto leftInRuntime = [&runtime, all] { return QDir(runtime.path()).entryList(all); };

    QProcess frontEnd;
    frontEnd.setProcessEnvironment(environment);
    QFile::remove(openedLog_);
    frontEnd.start(TESMERA_GUI_BINARY, {atTheQuestion ? quick : slow});
    QVERIFY(frontEnd.waitForStarted());
    QList<qint64> readers;
    if (atTheQuestion) {
        // The viewer was started on the first file: the question is (about to be) shown.
        QTRY_VERIFY_WITH_TIMEOUT(openedFiles().size() == 1, kStepTimeoutMs);
        QVERIFY(openedFiles().first().startsWith(runtime.path()));
    } else {
        // The decode, not the texts query before it (which a loaded machine keeps running
        // long enough to be seen): the private folder is made once the query has ended,
        // just before the decode starts.
        QTRY_VERIFY_WITH_TIMEOUT(
            leftInRuntime().size() == 1 &&
                !(readers = childrenRunning(frontEnd.processId(), TESMERA_READER_BINARY)).isEmpty(),
            kStepTimeoutMs);
        QCOMPARE(leftInRuntime().size(), 1); // the private folder is still there
    }
    QCOMPARE(::kill(static_cast<pid_t>(frontEnd.processId()), signal), 0);
    QVERIFY(frontEnd.waitForFinished(kStepTimeoutMs));
    QCOMPARE(frontEnd.exitStatus(), QProcess::CrashExit);
    QCOMPARE(frontEnd.exitCode(), signal); // ended by that very signal
    // At once, while its decode would have taken seconds more.
    for (const qint64 reader : readers) {
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(reader), 1000);
    }
    if (signal == SIGKILL) {
        QCOMPARE(leftInRuntime().size(), 1);
        QProcess next; // any start will do: here one with a document that does not exist
        next.setProcessEnvironment(environment);
        next.start(TESMERA_GUI_BINARY, {work_.filePath("missing.emdf")});
        QVERIFY(next.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(leftInRuntime(), QStringList(), kStepTimeoutMs);
        next.terminate();
        QVERIFY(next.waitForFinished(kStepTimeoutMs));
    }
    QCOMPARE(leftInRuntime(), QStringList());
}

// Enter pressed as the question appears (meant for the window before it, or typed ahead
// while the viewer starts) must not delete what the viewer is about to read; once it
// answers, Enter keeps the files: deleting is never the default.
void OpenFlowTest::theDeleteQuestionIgnoresEarlyKeysAndEnterKeeps() {
    const QString document = makeDocument("early", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(QTest::qWaitFor(
        [&flow] { return qobject_cast<gui::FilesDialog*>(flow->currentWindow()) != nullptr; },
        kStepTimeoutMs));
    QPointer<gui::FilesDialog> question = qobject_cast<gui::FilesDialog*>(flow->currentWindow());
    const QString folder = flow->outputFolder();
    QVERIFY(QTest::qWaitForWindowExposed(question));
    for (int i = 0; i < 5 && question != nullptr; ++i) {
        QTest::keyClick(question, Qt::Key_Return);
        QTest::keyClick(question, Qt::Key_Space);
        QTest::keyClick(question, Qt::Key_D, Qt::AltModifier);
        QTest::qWait(50);
    }
    QCOMPARE(finished.count(), 0);
    QVERIFY(QFile::exists(folder + "/early.txt"));
    QCOMPARE(flow->currentWindow(), question);

    QVERIFY(waitForWindow<gui::FilesDialog>(*flow) == question);
    QTRY_VERIFY(question->findChild<QPushButton*>("delete")->isEnabled()); // answerable now
    QVERIFY(!question->findChild<QPushButton*>("delete")->isDefault());
    QVERIFY(question->findChild<QPushButton*>("keep")->isDefault());
    screenshot(question, "delete-question-answerable");
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
    QVERIFY(QFile::exists(folder + "/early.txt")); // kept, as Cancel keeps them
    QDir(folder).removeRecursively();
}

void OpenFlowTest::aReaderThatDoesNotAnswerShowsAWindowWhoseCancelEndsIt_data() {
    QTest::addColumn<QString>("hangs"); // the query that does not answer
    QTest::newRow("texts query") << QString("internalguicall");
    QTest::newRow("error string after a failed decode") << QString("geterrorstring");
}

// A stand-in reader that hangs on one query (the real one answers both at once): the
// program must show a window with Cancel within a second, and Cancel must end it.
void OpenFlowTest::aReaderThatDoesNotAnswerShowsAWindowWhoseCancelEndsIt() {
    QFETCH(QString, hangs);
    const QString pidFile = work_.filePath("hung.pid");
    QFile::remove(pidFile);
    const QString program = work_.filePath("hanging-reader");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n"
                 "case \"$1\" in -" +
                 hangs.toUtf8() + "*) echo $$ > '" + QFile::encodeName(pidFile) +
                 "'; exec sleep 600;; esac\n"
                 "exec '" TESMERA_READER_BINARY "' \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QString document = makeDocument("hang", {"-nousername"}, "right");
    QVERIFY(!document.isEmpty());

    auto flow = startFlow(document, program);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    if (hangs == "geterrorstring") {
        QVERIFY(waitForWindow<gui::CredentialDialog>(*flow) != nullptr);
        typeCredentials(QString(), "wrong");
        pressKey(Qt::Key_Return);
        // The decode fails after the reader's wait of a few seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), kStepTimeoutMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), kStepTimeoutMs);
    QElapsedTimer sinceHung;
    sinceHung.start();
    auto* waiting = waitForWindow<gui::BusyDialog>(*flow);
    QVERIFY(waiting != nullptr);
    QVERIFY2(sinceHung.elapsed() < 1000, qPrintable(QString::number(sinceHung.elapsed())));
    auto* cancel = waiting->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    QCOMPARE(QApplication::focusWidget(), cancel);
    screenshot(waiting, "waiting-for-the-reader-" + hangs);
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const qint64 hung = pid.readAll().trimmed().toLongLong();
    QVERIFY(hung > 0 && isRunning(hung));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    QTRY_VERIFY(!isRunning(hung));
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(runtimeDir_).entryList(all), QStringList());
}

// Every window fits an 800 x 600 screen, with its buttons on it.
void expectFitsSmallScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    QVERIFY2(frame.width() <= 800 && frame.height() <= 600,
             qPrintable(QStringLiteral("%1 x %2").arg(frame.width()).arg(frame.height())));
    QVERIFY(window->windowTitle().size() <= 200);
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        QVERIFY(label->text().size() <= 2001); // 2000 characters and "…" at most
    }
}

// A hostile document's 50 KB texts (unbroken runs and 60 blank lines among them) must
// neither push the fields and buttons off screen nor make the program slow.
void OpenFlowTest::fiftyKilobyteTextsStillGiveWindowsThatFitTheScreen() {
    const QString run(50000, 'W');
    QString words;
    for (int i = 0; i < 5000; ++i) {
        words += "word" + QString::number(i % 10) + ' ';
    }
    const QString blankLines(60, '\n');
    const QString document = makeSlowDocument(
        "huge", {"-username=u", "-password=pw", "-string=Title=" + run,
                 "-string=Prompt=" + blankLines + words, "-string=UserNameLabel=" + run,
                 "-string=PasswordLabel=" + words, "-string=CantDecodeFile=" + run,
                 "-string=HyperlinkText=" + run,
                 "-string=HyperlinkUrl=https://tesmera.example/" + QString(50000, 'a'),
                 "-string=OpeningTitle=" + run, "-string=OpeningText=" + blankLines + words,
                 "-string=OkToDeleteTitle=" + run, "-string=OkToDelete=" + words + run});
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);

    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    expectFitsSmallScreen(credentials);
    screenshot(credentials, "huge-texts-credentials");
    typeCredentials("u", "wrong");
    pressKey(Qt::Key_Return);
    auto* busy = waitForWindow<gui::BusyDialog>(*flow);
    QVERIFY(busy != nullptr);
    expectFitsSmallScreen(busy);
    screenshot(busy, "huge-texts-opening");

    credentials = waitForWindow<gui::CredentialDialog>(*flow); // again, after the failure
    QVERIFY(credentials != nullptr);
    expectFitsSmallScreen(credentials);
    screenshot(credentials, "huge-texts-wrong-password");
    auto* password = credentials->findChild<QLineEdit*>("password");
    QVERIFY(password != nullptr);
    password->setFocus();
    QTest::keyClicks(password, "pw");
    pressKey(Qt::Key_Return);

    auto* files = waitForWindow<gui::FilesDialog>(*flow);
    QVERIFY(files != nullptr);
    expectFitsSmallScreen(files);
    screenshot(files, "huge-texts-delete-question");
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
}

// The translations the program installs at its start, for a language.
void useLanguage(QLocale::Language language) {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    gui::installTranslations(*qApp, QLocale(language));
}

// Every control a person reaches says what it is to a screen reader.
void expectAccessibleNames(QWidget* window) {
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QAbstractItemView*>(widget) != nullptr ||
                             qobject_cast<QProgressBar*>(widget) != nullptr;
        if (!control || !widget->isVisibleTo(window) || widget->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible != nullptr);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                 qPrintable(widget->metaObject()->className() + (" " + widget->objectName())));
    }
}

void OpenFlowTest::credentialDialogHasTheUsualHelps() {
    const QString prompt = "Type the user name and password of the board.";
    const QString document = makeDocument("helps", {"-username=u", "-string=Prompt=" + prompt});
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    QCOMPARE(credentials->windowTitle(), QString("Open Encrypted Document — helps.emdf"));
    QVERIFY(credentials->width() >=
            credentials->fontMetrics().horizontalAdvance(credentials->windowTitle()));
    QVERIFY(!credentials->findChild<QLabel*>("lock")->pixmap().isNull());
    QCOMPARE(credentials->accessibleDescription(), prompt);
    auto* userName = credentials->findChild<QLineEdit*>("userName");
    auto* password = credentials->findChild<QLineEdit*>("password");
    QCOMPARE(userName->accessibleName(), QString("Username"));
    QCOMPARE(password->accessibleName(), QString("Password"));
    expectAccessibleNames(credentials);

    // The default labels' mnemonics.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), password);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), userName);
    QTest::keyClicks(userName, "u");

    // Capitals without Shift: Caps Lock is on; a small letter without Shift: it is off.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QTest::keyClicks(password, "PW");
    QVERIFY(credentials->capsLockWarningShown());
    QTest::keyClick(password, Qt::Key_Backspace);
    QTest::keyClick(password, Qt::Key_Backspace);
    QTest::keyClicks(password, "p");
    QVERIFY(!credentials->capsLockWarningShown());
    QTest::keyClicks(password, "W");
    QVERIFY(credentials->capsLockWarningShown());

    // Ctrl+H shows the password and hides it again.
    QVERIFY(!credentials->passwordShown());
    QTest::keyClick(password, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(credentials->passwordShown());
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    screenshot(credentials, "credentials-helps");
    QTest::keyClick(password, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    // The prompt is selectable and copyable from the keyboard.
    auto* promptLabel = credentials->findChild<QLabel*>("prompt");
    for (int i = 0; i < 10 && QApplication::focusWidget() != promptLabel; ++i) {
        pressKey(Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), promptLabel);
    QTest::keyClick(promptLabel, Qt::Key_Home);
    QTest::keyClick(promptLabel, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(promptLabel, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), prompt);
    pressKey(Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);
}

// 256 MiB stored: the reader's lines come every tenth of a second, so the title counts
// up through percentages between 0 and 100 before the files are out.
void OpenFlowTest::busyWindowShowsRealProgress() {
    const QString content = work_.filePath("big.bin");
    {
        QFile file(content);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'b');
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(file.write(block), block.size());
        }
    }
    const QString document = work_.filePath("big.emdf");
    QProcess writer;
    writer.start(TESMERA_WRITER_BINARY,
                 {"-out=" + document, "-rounds=1", "-force", "-store", "-nocredentials", content});
    QVERIFY(writer.waitForFinished(120000) && writer.exitCode() == 0);
    QFile::remove(content);

    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(QTest::qWaitFor(
        [&flow] { return qobject_cast<gui::BusyDialog*>(flow->currentWindow()) != nullptr; },
        kStepTimeoutMs));
    QPointer<gui::BusyDialog> busy = qobject_cast<gui::BusyDialog*>(flow->currentWindow());
    const QRegularExpression title("^(\\d+) % — Opening big\\.emdf$");
    QList<int> percentages;
    bool shot = false;
    while (busy != nullptr && flow->currentWindow() == busy) {
        const QRegularExpressionMatch match = title.match(busy->windowTitle());
        if (match.hasMatch()) {
            const int percent = match.captured(1).toInt();
            if (percentages.isEmpty() || percentages.last() != percent) {
                percentages << percent;
            }
            auto* bar = busy->findChild<QProgressBar*>();
            QCOMPARE(bar->maximum() > 0, true); // determinate once figures came
            if (!shot && percent > 0 && percent < 100) {
                QVERIFY(busy->findChild<QLabel*>("figures")->text().contains(" of "));
                screenshot(busy, "opening-progress");
                shot = true;
            }
        }
        QTest::qWait(5);
    }
    QVERIFY2(percentages.size() >= 2, qPrintable(QString::number(percentages.size())));
    QVERIFY(std::is_sorted(percentages.begin(), percentages.end()));
    QVERIFY(shot);
    auto* files = waitForWindow<gui::FilesDialog>(*flow);
    QVERIFY(files != nullptr);
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
}

void OpenFlowTest::busyWindowTellsTheTimeLeft() {
    gui::BusyDialog busy(gui::DocumentTexts(), "/d/report.emdf");
    busy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&busy));
    QCOMPARE(busy.windowTitle(), QString("Opening report.emdf"));
    busy.setProgress(0, 4000u << 20);
    QCOMPARE(busy.windowTitle(), QString("0 % — Opening report.emdf"));
    QTest::qWait(3100); // the time left is shown once the decode has run a few seconds
    busy.setProgress(1000u << 20, 4000u << 20);
    QCOMPARE(busy.windowTitle(), QString("25 % — Opening report.emdf"));
    const QString figures = busy.findChild<QLabel*>("figures")->text();
    QVERIFY2(figures.startsWith(QLocale().formattedDataSize(1000ll << 20) + " of ") &&
                 figures.contains(QRegularExpression("about \\d+ seconds? left$")),
             qPrintable(figures));
    QCOMPARE(busy.findChild<QProgressBar*>()->value(), 250);
    expectAccessibleNames(&busy);
    screenshot(&busy, "opening-time-left");
}

// The reader names what went wrong on its standard error: the message shows it.
void OpenFlowTest::messagesCarryAnIconAndTheCause() {
    const QString document = makeDocument("cause", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    gui::OpenFlow::Settings settings;
    settings.readerPath = TESMERA_READER_BINARY;
    settings.document = document;
    // A folder where the entry's name is taken by a folder: the decode fails writing it.
    settings.outDir = work_.filePath("cause-out");
    QVERIFY(QDir().mkpath(settings.outDir + "/cause.txt"));
    gui::OpenFlow flow(settings);
    QSignalSpy finished(&flow, &gui::OpenFlow::finished);
    flow.start();
    auto* error = waitForWindow<gui::MessageDialog>(flow);
    QVERIFY(error != nullptr);
    QCOMPARE(error->windowTitle(), QString("Tesmera Reader — cause.emdf"));
    QVERIFY(!error->findChild<QLabel*>("icon")->pixmap().isNull());
    auto* message = error->findChild<QLabel*>("message");
    QVERIFY(message->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    auto* cause = error->findChild<QLabel*>("cause");
    QVERIFY(cause != nullptr);
    QVERIFY2(cause->text().startsWith("Cause: ") && cause->text().contains(settings.outDir),
             qPrintable(cause->text()));
    expectAccessibleNames(error);
    screenshot(error, "error-with-cause");
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
}

// As under LANG=de_DE.UTF-8: our words and Qt's buttons German, the document's own
// words as given. Every window once, with a screenshot.
void OpenFlowTest::inGermanTheFrontEndsOwnWordsAreGerman() {
    useLanguage(QLocale::German);
    const auto english = qScopeGuard([] { useLanguage(QLocale::English); });
    const QString document = makeDocumentRefusing(
        "bericht", {"-username=u", "-string=Title=Vorstand"}, "pw", "u", "FALSCH");
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    QCOMPARE(credentials->windowTitle(), QString("Vorstand — bericht.emdf")); // the document's
    QStringList labels;
    for (QLabel* label : credentials->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            labels << label->text();
        }
    }
    QCOMPARE(labels, (QStringList{"&Benutzername", "&Passwort"}));
    auto* box = credentials->findChild<QDialogButtonBox*>();
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QString("Abbrechen")); // Qt's
    typeCredentials("u", "FALSCH");
    QVERIFY(credentials->capsLockWarningShown());
    QCOMPARE(credentials->findChild<QLabel*>("capsLock")->text(),
             QString("Die Feststelltaste ist aktiv"));
    expectAccessibleNames(credentials);
    screenshot(credentials, "credentials-de");
    pressKey(Qt::Key_Return);

    credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    QVERIFY(credentials->findChild<QLabel*>("failure")->text().startsWith(
        "Dieses Dokument kann nicht entschlüsselt werden."));
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("password"));
    screenshot(credentials, "wrong-password-de");
    QTest::keyClicks(QApplication::focusWidget(), "pw");
    pressKey(Qt::Key_Return);

    auto* files = waitForWindow<gui::FilesDialog>(*flow);
    QVERIFY(files != nullptr);
    QCOMPARE(files->windowTitle(), QString("Tesmera Reader — bericht.emdf"));
    QCOMPARE(files->findChild<QPushButton*>("delete")->text(), QString("&Löschen"));
    QCOMPARE(files->findChild<QPushButton*>("keep")->text(), QString("&Behalten"));
    QVERIFY(files->findChild<QLabel*>("question")->text().startsWith("Wählen Sie „Löschen“"));
    QTRY_VERIFY(files->findChild<QPushButton*>("delete")->isEnabled());
    expectAccessibleNames(files);
    screenshot(files, "files-de");
    // "Kopie &speichern …": Alt+S here too; Qt's file dialog speaks German as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(files->saveDialog() != nullptr &&
                                 QApplication::activeWindow() ==
                                     static_cast<QWidget*>(files->saveDialog()),
                             kStepTimeoutMs);
    QCOMPARE(files->saveDialog()->windowTitle(), QString("Kopie speichern"));
    screenshot(files->saveDialog(), "save-a-copy-de");
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == files, kStepTimeoutMs);
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);

    gui::BusyDialog busy(gui::DocumentTexts(), document);
    busy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&busy));
    busy.setProgress(42, 100);
    QCOMPARE(busy.windowTitle(), QString("42 % — bericht.emdf wird geöffnet"));
    QCOMPARE(busy.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text(),
             QString("Abbrechen"));
    screenshot(&busy, "opening-de");
    busy.hide();

    const QString expired =
        makeDocument("abgelaufen", {"-nocredentials", "-expiry=2001-01-01"}, "");
    QVERIFY(!expired.isEmpty());
    auto second = startFlow(expired);
    auto* error = waitForWindow<gui::MessageDialog>(*second);
    QVERIFY(error != nullptr);
    QCOMPARE(
        error->findChild<QLabel*>("message")->text(),
        QString("Dieses Dokument kann nicht geöffnet werden, weil sein Inhalt abgelaufen ist."));
    screenshot(error, "expired-de");
    pressKey(Qt::Key_Return);
}

// An xdg-open that exits with 3 ("no method available"), as it does on a desktop with
// nothing to open the file: the user is told, with the files' folder, and the run
// does not end as a success.
void OpenFlowTest::aViewerThatFailsIsShownAndTheRunIsNoSuccess() {
    const QString document = makeDocument("unviewable", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    const QString bin = work_.filePath("failing-bin");
    QVERIFY(QDir().mkpath(bin));
    QFile opener(bin + "/xdg-open");
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* notice = waitForWindow<gui::MessageDialog>(*flow);
    qputenv("PATH", path);
    QVERIFY(notice != nullptr);
    const QString folder = flow->outputFolder();
    const QString text = notice->findChild<QLabel*>("message")->text();
    QVERIFY2(text.contains("status 3") && text.contains(folder + "/unviewable.txt") &&
                 text.endsWith("The extracted files are in " + folder),
             qPrintable(text));
    screenshot(notice, "viewer-failed");
    pressKey(Qt::Key_Return);
    QVERIFY(waitForWindow<gui::FilesDialog>(*flow) != nullptr);
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    QVERIFY(!QFileInfo::exists(folder));
}

// With "." first in PATH, an xdg-open in the working folder must never receive the
// decrypted file: only absolute entries count, as for the reader.
void OpenFlowTest::theViewerIsNeverTakenFromARelativePathEntry() {
    const QString document = makeDocument("relative", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    const QString here = work_.filePath("working");
    QVERIFY(QDir().mkpath(here));
    const QString planted = work_.filePath("planted.log");
    QFile opener(here + "/xdg-open");
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(planted) + "'\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", ".:" + path);
    QFile::remove(openedLog_);
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* files = waitForWindow<gui::FilesDialog>(*flow);
    qputenv("PATH", path);
    QDir::setCurrent(saved);
    QVERIFY(files != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(openedFiles(), QStringList{flow->outputFolder() + "/relative.txt"},
                              kStepTimeoutMs);
    QVERIFY(!QFileInfo::exists(planted));
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
}

void OpenFlowTest::onlyWebLinksWithAHostAndNoUserShowTheirAddress_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // the link's text; empty: no link at all
    QTest::newRow("no host") << "http:///etc/passwd"
                             << "Help" << QString();
    QTest::newRow("user information") << "https://user:pass@tesmera.example/"
                                      << "Help" << QString();
    QTest::newRow("user that reads as a host") << "https://bank.example@tesmera.example/"
                                               << "https://bank.example/" << QString();
    QTest::newRow("file") << "file:///etc/passwd"
                          << "Help" << QString();
    QTest::newRow("text naming another site")
        << "https://tesmera.example/help"
        << "https://bank.example/"
        << "https://bank.example/ (https://tesmera.example/help)";
    QTest::newRow("text that is the address") << "https://tesmera.example/help"
                                              << "https://tesmera.example/help"
                                              << "https://tesmera.example/help";
    QTest::newRow("no text") << "http://tesmera.example/a%20b" << QString()
                             << "http://tesmera.example/a%20b";
}

// The document's link on an error window: refused unless it is a web address with a
// host and no user, and the address it opens is always on the button itself.
void OpenFlowTest::onlyWebLinksWithAHostAndNoUserShowTheirAddress() {
    QFETCH(QString, url);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QStringList options{"-nocredentials", "-expiry=2001-01-01", "-string=HyperlinkUrl=" + url};
    if (!text.isEmpty()) {
        options << "-string=HyperlinkText=" + text;
    }
    const QString document = makeDocument("link", options, "");
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* error = waitForWindow<gui::MessageDialog>(*flow);
    QVERIFY(error != nullptr);
    auto* link = error->findChild<QPushButton*>("link");
    if (shown.isEmpty()) {
        QVERIFY(link == nullptr);
    } else {
        QVERIFY(link != nullptr);
        QCOMPARE(link->text(), shown);
    }
    screenshot(error, QStringLiteral("link-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    pressKey(Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);
}

// "Invoice <U+202E>fdp.exe" must not read "Invoice exe.pdf": a document's overrides,
// embeddings and isolates are shown as marks and reorder nothing.
void OpenFlowTest::bidirectionalControlsCannotReorderADocumentsText() {
    const QString spoof = QString::fromUtf8("Invoice \u202efdp.exe");
    const QString document =
        makeDocument("bidi", {"-username=u", "-string=Title=" + spoof,
                              "-string=Prompt=Open \u2067the\u2069 invoice \u202bnow\u202c",
                              "-string=UserNameLabel=Name \u202d\u202e"});
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    QVERIFY2(credentials->windowTitle().startsWith("Invoice [U+202E]fdp.exe"),
             qPrintable(credentials->windowTitle()));
    QCOMPARE(credentials->findChild<QLabel*>("prompt")->text(),
             QString("Open [U+2067]the[U+2069] invoice [U+202B]now[U+202C]"));
    bool labelFound = false;
    for (const QLabel* label : credentials->findChildren<QLabel*>()) {
        for (const QChar c : label->text()) {
            QVERIFY(!(c.unicode() >= 0x202A && c.unicode() <= 0x202E) &&
                    !(c.unicode() >= 0x2066 && c.unicode() <= 0x2069));
        }
        labelFound = labelFound || label->text().contains("Name [U+202D][U+202E]");
    }
    QVERIFY(labelFound);
    screenshot(credentials, "bidi-controls-shown");
    pressKey(Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);
}

// The reader's report then has no line end ("Could not open file [...]: ..."): the front
// end once looked for the next line of it for ever.
void OpenFlowTest::aDocumentGoneBeforeTheDecodeGivesAMessage() {
    const QString document = makeDocument("gone", {"-username=u"});
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(waitForWindow<gui::CredentialDialog>(*flow) != nullptr);
    QVERIFY(QFile::remove(document));
    typeCredentials("u", "pw");
    pressKey(Qt::Key_Return);
    auto* error = waitForWindow<gui::MessageDialog>(*flow);
    QVERIFY(error != nullptr);
    screenshot(error, "document-gone");
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
}

void OpenFlowTest::anUnusableOutputFolderIsNamedBeforeTheCredentials_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QFile plain(work_.filePath("plain-file"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QTest::newRow("missing") << work_.filePath("no-such-folder") << "No such file or directory";
    QTest::newRow("a file") << plain.fileName() << "Not a directory";
    if (::geteuid() != 0) { // the superuser may write anywhere
        const QString readOnly = work_.filePath("read-only");
        QDir().mkpath(readOnly);
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        QTest::newRow("read-only") << readOnly << "Permission denied";
    }
}

// -outdir that cannot take the files is said at once, with the folder and why, and
// no password is asked for a decode that could only fail.
void OpenFlowTest::anUnusableOutputFolderIsNamedBeforeTheCredentials() {
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    gui::OpenFlow::Settings settings;
    settings.readerPath = TESMERA_READER_BINARY;
    settings.document = QStringLiteral(TESMERA_SOURCE_DIR "/examples/sample.emdf");
    settings.outDir = folder;
    gui::OpenFlow flow(settings);
    QSignalSpy finished(&flow, &gui::OpenFlow::finished);
    flow.start();
    auto* error = waitForWindow<gui::MessageDialog>(flow);
    QVERIFY(error != nullptr);
    const QString text = error->findChild<QLabel*>("message")->text();
    QCOMPARE(text, "The files cannot be extracted into " + folder + ": " + reason);
    screenshot(error, QStringLiteral("outdir-%1").arg(QTest::currentDataTag()));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
}

// The peak memory of this process so far, in kB (VmHWM).
qint64 peakMemoryKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// A decode whose failure report carries a 30 MB message (a document can word its
// messages at any length): the front end keeps its first MiB, not all of it.
void OpenFlowTest::aDecodeReportOfTensOfMegabytesIsCutOff() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in quarantine: the peak says nothing here");
#endif
    const QString document = makeDocument("report", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    const QString program = work_.filePath("reporting-reader");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n"
                 "case \"$1\" in -internalguicall|-geterrorstring*) exec '" TESMERA_READER_BINARY
                 "' \"$@\";; esac\n"
                 "printf '\\nDecoding error code : -4\\n'\n"
                 "head -c 30000000 /dev/zero | tr '\\0' x\n"
                 "echo\nexit 252\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // The peak so far is set back to what is resident now ("5" to clear_refs), so that
    // an earlier test's peak does not hide this one's.
    QFile clearRefs("/proc/self/clear_refs");
    QVERIFY(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
    clearRefs.close();
    const qint64 before = peakMemoryKb();
    auto flow = startFlow(document, program);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* error = waitForWindow<gui::MessageDialog>(*flow);
    QVERIFY(error != nullptr);
    QCOMPARE(error->findChild<QLabel*>("message")->text(), gui::defaultText("fileCorrupt"));
    const qint64 grown = peakMemoryKb() - before;
    QVERIFY2(grown < 20 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(grown)));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
}

// The reader's -14 in the first entry ("the document ends early, or the user name or
// password is wrong"): the credential dialog comes back with its message and cause.
void OpenFlowTest::aWrongPasswordReadAsAShortDocumentAsksAgain() {
    const QString document =
        makeDocumentRefusing("short-read", {"-username=u"}, "pw", "u", "wrong", "-14");
    QVERIFY(!document.isEmpty());
    auto flow = startFlow(document);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    QVERIFY(waitForWindow<gui::CredentialDialog>(*flow) != nullptr);
    typeCredentials("u", "wrong");
    pressKey(Qt::Key_Return);
    auto* credentials = waitForWindow<gui::CredentialDialog>(*flow);
    QVERIFY(credentials != nullptr);
    const QString failure = credentials->findChild<QLabel*>("failure")->text();
    QVERIFY2(failure.startsWith(QString::fromUtf8(cli::defaultMessageText("fileCorrupt"))) &&
                 failure.contains("Cause: entry 0:"),
             qPrintable(failure));
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("password"));
    screenshot(credentials, "wrong-password-short-read");
    QTest::keyClicks(QApplication::focusWidget(), "pw");
    pressKey(Qt::Key_Return);
    QVERIFY(waitForWindow<gui::FilesDialog>(*flow) != nullptr);
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kOpened);
}

// A reader that ends the decode with status 0 but names no file written: nothing can be
// shown, and the run must not claim it was.
void OpenFlowTest::aDecodeThatExtractedNoFileIsNoSuccess() {
    const QString document = makeDocument("nothing", {"-nocredentials"}, "");
    QVERIFY(!document.isEmpty());
    const QString program = work_.filePath("empty-reader");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n"
                 "case \"$1\" in -internalguicall) exec '" TESMERA_READER_BINARY "' \"$@\";; esac\n"
                 "exit 0\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    QFile::remove(openedLog_);
    auto flow = startFlow(document, program);
    QSignalSpy finished(flow.get(), &gui::OpenFlow::finished);
    auto* notice = waitForWindow<gui::MessageDialog>(*flow);
    QVERIFY(notice != nullptr);
    QCOMPARE(notice->findChild<QLabel*>("message")->text(),
             QString("The document was decoded, but no file came out of it."));
    screenshot(notice, "no-file-extracted");
    pressKey(Qt::Key_Return);
    QVERIFY(waitForWindow<gui::FilesDialog>(*flow) != nullptr);
    confirmDeletion();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), gui::OpenFlow::kNotOpened);
    QVERIFY(openedFiles().isEmpty());
}

// Supplies main with a QApplication. The include after it is needed because a class with Q_OBJECT
// is defined in this source file, so its moc code has to be compiled here too.
QTEST_MAIN(OpenFlowTest)
#include "open_flow_test.moc"
