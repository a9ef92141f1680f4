// The parsers of the reader's answers, fed answers shaped as the reader prints them.
#include "gui/default_texts.h"
#include "gui/desktop_install.h"
#include "gui/document_texts.h"
#include "gui/gui_options.h"
#include "gui/output_folder.h"
#include "gui/reader_command.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <linux/magic.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Texts = std::map<std::string, std::string>;

// An -internalguicall answer: the flags line and the 24 lines, texts unescaped.
std::string answer(const std::string& flags, const Texts& replaced = {}) {
    // Keys go out in table order and texts go in raw, so a replacement may carry line breaks and
    // separators of its own; the refusal cases depend on that to forge lines. A key in the
    // replacement map that the default table does not hold has no effect.
    std::string out = "flags<=>" + flags + "\n";
    for (size_t i = 0; i < cli::kDefaultMessageCount; ++i) {
        const std::string key = cli::defaultMessages()[i].key;
        const auto found = replaced.find(key);
        out += key + "<=>" +
               (found != replaced.end() ? found->second : cli::defaultMessages()[i].text) + "\n";
    }
    return out;
}

// One row of the parse test. The output carries the flags as signed decimal text, while the flags
// field holds the same 32 bits unsigned, so -2147483648 in the text is compared with 0x80000000.
struct GoodAnswer {
    const char* name;
    std::string output;
    uint32_t flags;
    bool asksCredentials;
    bool asksUserName;
    Texts expected; // texts that must come out of the parse exactly so
};

// The rows pin two flag rules: with bit 31 set neither credential is asked for, and with bit 28
// set the password is still asked for but the user name is not. Bit 30 changes neither answer. The
// last row shows that a line is taken for a new key only on an exact, case-sensitive match at its
// start: "Title<=>d" and "not title<=>c" stay part of the prompt.
TEST(DocumentTextsTest, ParsesWellFormedAnswers) {
    const GoodAnswer cases[] = {
        {"defaults",
         answer("0"),
         0,
         true,
         true,
         {{"cantDecodeFile", cli::defaultMessageText("cantDecodeFile")},
          {"prompt", ""},
          {"outOfMemory", "Not enough memory available"}}},
        {"bit 31 prints negative", answer("-2147483648"), 0x80000000u, false, false, {}},
        {"bit 31 and bit 30", answer("-1073741824"), 0xC0000000u, false, false, {}},
        {"bit 28", answer("268435456"), 0x10000000u, true, false, {}},
        {"bit 28 and bit 30", answer("1342177280"), 0x50000000u, true, false, {}},
        {"document texts, multi-line and empty",
         answer("1073741824", {{"title", "Quarterly figures"},
                               {"prompt", "First line\n\nthird line"},
                               {"userNameLabel", ""},
                               {"openingText", "ends with a line end\n"}}),
         0x40000000u,
         true,
         true,
         {{"title", "Quarterly figures"},
          {"prompt", "First line\n\nthird line"},
          {"userNameLabel", ""},
          {"openingText", "ends with a line end\n"}}},
        {"a separator in a line that starts with no key",
         answer("0", {{"prompt", "a<=>b\nnot title<=>c\nTitle<=>d"}}),
         0,
         true,
         true,
         {{"prompt", "a<=>b\nnot title<=>c\nTitle<=>d"}}},
    };
    for (const GoodAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<gui::DocumentTexts> texts = gui::DocumentTexts::parse(c.output);
        ASSERT_TRUE(texts.has_value());
        EXPECT_EQ(texts->flags(), c.flags);
        EXPECT_EQ(texts->asksCredentials(), c.asksCredentials);
        EXPECT_EQ(texts->asksUserName(), c.asksUserName);
        // Just the listed texts are compared; a row with an empty map checks the flags and the two
        // questions alone.
        for (const auto& [key, text] : c.expected) {
            EXPECT_EQ(texts->text(key), text) << key;
        }
    }
}

// A text is printed unescaped, so one that contains a line starting with a real key cannot be told
// from a genuine answer line. The parser is expected to give no result at all for such output
// instead of choosing one reading.
TEST(DocumentTextsTest, RefusesDamagedOrAmbiguousAnswers) {
    std::string swapped = answer("0");
    // These two lines repeat the default wording exactly, because they are searched for in the
    // built answer. If the default title changes, the search finds nothing and replace throws
    // std::out_of_range, so the literals have to change together with the table.
    const std::string title = "title<=>Open Encrypted Document\n";
    const std::string errorTitle = "errorTitle<=>Tesmera Reader\n";
    // The title line is cut out and put back directly behind the errorTitle line. Both keys are
    // still there once, so order is the one thing wrong with this answer.
    swapped.replace(swapped.find(title), title.size(), "");
    swapped.insert(swapped.find(errorTitle) + errorTitle.size(), title);
    const std::string full = answer("0");

    // 4294967295 would fit an unsigned 32-bit number, but the flags are printed signed, so values
    // above 2147483647 are refused. The cut answers come from the full one: dropping everything up
    // to the first line break removes the flags line, and dropping the last character removes the
    // final line end.
    const std::pair<const char*, std::string> cases[] = {
        {"empty output", ""},
        {"no flags line", full.substr(full.find('\n') + 1)},
        {"flags not a number", answer("12x")},
        {"flags beyond 32 bits", answer("4294967295")},
        {"flags empty", answer("")},
        {"no final line end", full.substr(0, full.size() - 1)},
        {"last key missing", full.substr(0, full.find("outOfMemory<=>"))},
        {"keys out of order", swapped},
        {"a title forging errorTitle", answer("0", {{"title", "Hello\nerrorTitle<=>forged"}})},
        {"a title repeating its own key", answer("0", {{"title", "Hello\ntitle<=>forged"}})},
        {"a prompt forging a later key",
         answer("0", {{"prompt", "x\nhyperlinkUrl<=>https://forged.example"}})},
        {"a text forging the flags", answer("0", {{"title", "x\nflags<=>-2147483648"}})},
        {"a key after the last one", answer("0", {{"outOfMemory", "x\ntitle<=>forged"}})},
        {"flags after the last key", answer("0", {{"outOfMemory", "x\nflags<=>1"}})},
        {"text before the first key", "flags<=>0\nstray\n" + full.substr(full.find('\n') + 1)},
    };
    for (const auto& [name, output] : cases) {
        EXPECT_FALSE(gui::DocumentTexts::parse(output).has_value()) << name;
    }
}

// An exit status keeps the low 8 bits of the code, so -15 arrives as 256 - 15 = 241, -3 as 253 and
// -10 as 246. A reported code counts when it agrees with that status, which is how a forged report
// line is told from the real one wherever it stands in the output.
TEST(DocumentTextsTest, DecodeErrorCodeIsTheOneTheExitStatusConfirms) {
    struct Case {
        const char* name;
        const char* output;
        int exitStatus;
        std::optional<int> code;
    };
    // The two forging rows put the false -10 once after and once before the true -15; with status
    // 241 both must give -15, so neither "first line wins" nor "last line wins" would pass. The
    // report may also follow a prompt on the same line. A code of 5 is refused although status 5
    // matches it, because the code has to be negative.
    const Case cases[] = {
        {"wrong credentials", "Decoding error code : -15\nUnable to decode\n", 241, -15},
        {"report before decoding", "\nDecoding error code : -3\nnewer version\n", 253, -3},
        {"after a user-name prompt", "Username: Decoding error code : -15\nx\n", 241, -15},
        {"after a prompt line", "Prompt\n\nDecoding error code : -10\nexpired\n", 246, -10},
        {"a message forging another code",
         "Decoding error code : -15\nx\nDecoding error code : -10\n", 241, -15},
        {"a prompt forging an earlier line",
         "Decoding error code : -10\n\nDecoding error code : -15\nmsg\n", 241, -15},
        {"status does not match", "Decoding error code : -15\nx\n", 1, std::nullopt},
        {"no report", "Could not get password : 0 Success\n", 1, std::nullopt},
        {"not a number", "Decoding error code : abc\n", 255, std::nullopt},
        {"not negative", "Decoding error code : 5\n", 5, std::nullopt},
        {"empty", "", 255, std::nullopt},
        // The reader's report when the document went away before the decode has no line end.
        {"a last line without its end", "Could not open file [/d/x]: No such file or directory",
         255, std::nullopt},
        {"a code line without its end", "Decoding error code : -15", 241, -15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui::parseDecodeErrorCode(c.output, c.exitStatus), c.code) << c.name;
    }
}

// One line end is taken off and inner blank lines stay. A lone line end is a valid empty text,
// while no output at all means there was no answer, so callers have to keep the empty string and
// nullopt apart.
TEST(DocumentTextsTest, ErrorStringAnswerLosesOnlyItsLineEnd) {
    EXPECT_EQ(gui::parseErrorStringAnswer("a\n\nb\n"), "a\n\nb");
    EXPECT_EQ(gui::parseErrorStringAnswer("\n"), "");
    EXPECT_EQ(gui::parseErrorStringAnswer(""), std::nullopt);
}

// What a -verbose decode says on standard error, as the reader words it.
TEST(DocumentTextsTest, ReaderNotesGiveTheFilesInOrderAndTheLastCause) {
    // Each row gives the whole standard error text, the paths expected from the "written" notes
    // and the cause expected from the last remaining line with the reader's prefix. The cause
    // loses that prefix, and a "written" note is not a cause, so the row with just files expects
    // an empty one.
    const struct {
        const char* name;
        std::string errors;
        std::vector<std::string> written;
        std::string cause;
    } kCases[] = {
        {"nothing", "", {}, ""},
        {"files",
         "tesmera-readerc: /r/a.txt: written, 12 bytes\ntesmera-readerc: /r/b: written, 1 byte\n",
         {"/r/a.txt", "/r/b"},
         ""},
        {"a name holding the note's words",
         "tesmera-readerc: /r/x: written, y: written, 3 bytes\n",
         {"/r/x: written, y"},
         ""},
        {"a failure after a file",
         "tesmera-readerc: /r/a: written, 2 bytes\ntesmera-readerc: entry 1 \"b\": refused "
         "name\n",
         {"/r/a"},
         "entry 1 \"b\": refused name"},
        {"the last cause wins, other programs' lines do not count",
         "tesmera-readerc: out: No such file or directory\nqt.qpa: noise\ntesmera-readerc: "
         "document: wrong user name or password\n",
         {},
         "document: wrong user name or password"},
        {"a last line without its end",
         "tesmera-readerc: document: truncated",
         {},
         "document: truncated"},
    };
    // Both functions read the same text, so a decode that wrote some files and then failed must
    // yield the paths as well as the cause.
    for (const auto& c : kCases) {
        EXPECT_EQ(gui::writtenFilePaths(c.errors), c.written) << c.name;
        EXPECT_EQ(gui::failureCauseLine(c.errors), c.cause) << c.name;
    }
}

// The lists are compared whole, so the order of the options is pinned too, with the document last.
// The request is changed step by step and keeps earlier settings, such as the output folder, from
// one check to the next.
TEST(ReaderCommandTest, ArgumentsNeverCarryThePasswordAndPathsStayFileNames) {
    gui::DecodeRequest request;
    request.document = "/d/doc.emdf";
    request.userName = "alice";
    request.outDir = "/tmp/out";
    request.viewer = "/usr/bin/xdg-open";
    EXPECT_EQ(gui::decodeArguments(request),
              (QStringList{"-username=alice", "-passwordfromstdin", "-atomic", "-outdir=/tmp/out",
                           "-openwith=/usr/bin/xdg-open", "/d/doc.emdf"}));
    request.userName.clear(); // read by the reader from its standard input
    request.viewer.clear();
    EXPECT_EQ(gui::decodeArguments(request),
              (QStringList{"-passwordfromstdin", "-atomic", "-outdir=/tmp/out", "/d/doc.emdf"}));
    // The name is set while withUserName is off, to show that the switch decides and not the text:
    // no -username appears. Turning withPassword off likewise drops -passwordfromstdin, as nothing
    // will be written to standard input.
    request.userName = "bob";
    request.withUserName = false;
    request.withPassword = false;
    EXPECT_EQ(gui::decodeArguments(request),
              (QStringList{"-atomic", "-outdir=/tmp/out", "/d/doc.emdf"}));
    request.progressFd = 3;
    request.details = true;
    EXPECT_EQ(gui::decodeArguments(request), (QStringList{"-atomic", "-progressfd=3", "-verbose",
                                                          "-outdir=/tmp/out", "/d/doc.emdf"}));
    // A document named like an option reaches the reader as an absolute path.
    const QString option = gui::documentArgument("-help");
    // A leading slash keeps the name from being read as an option, since options begin with a
    // dash.
    EXPECT_TRUE(option.startsWith('/'));
    EXPECT_TRUE(option.endsWith("/-help"));
    EXPECT_EQ(gui::errorStringArguments(-15, "/d/x"), (QStringList{"-geterrorstring=-15", "/d/x"}));
}

TEST(ReaderCommandTest, FindsTheReaderBesideItselfThenInAbsolutePathEntries) {
    QTemporaryDir beside, inPath, relative;
    // The file is empty; being present and executable by its owner is what the lookup needs. A
    // failed ASSERT in this lambda leaves the lambda, not the test.
    const auto makeReader = [](const QTemporaryDir& dir) {
        QFile file(dir.filePath(gui::kReaderProgramName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    };
    makeReader(beside);
    makeReader(inPath);
    // The unnamed temporary directory is deleted at the end of this statement, so its path names a
    // folder that no longer exists. The search has to pass over a relative entry and a missing one
    // before it reaches the real third entry.
    const QString path = "relative/bin:" + QTemporaryDir().path() + ":" + inPath.path();
    EXPECT_EQ(gui::locateReader(beside.path(), path), beside.filePath(gui::kReaderProgramName));
    // The folder given as the program's own is already gone or empty of a reader, so the result
    // has to come from the path list.
    EXPECT_EQ(gui::locateReader(QTemporaryDir().path(), path),
              inPath.filePath(gui::kReaderProgramName));
    EXPECT_EQ(gui::locateReader(QString(), "relative:/nonexistent"), QString());
    // The front end of this build finds the reader of this build, whatever PATH holds.
    EXPECT_EQ(QFileInfo(gui::locateReader(TESMERA_GUI_DIR, QString())).canonicalFilePath(),
              QFileInfo(TESMERA_READER_BINARY).canonicalFilePath());
}

unsigned modeOf(const QString& path) {
    // The struct keyword is needed because stat is also the name of a function. A failed call
    // gives 0, so a missing folder cannot pass a comparison with 0700; the mask keeps the set-id
    // and sticky bits, so an extra one of those shows up as well.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Two folders made in the same base must differ, so that two runs do not share output. The third
// call is given a regular file as its first base, where no folder can be made, and has to move on
// to the second.
TEST(OutputFolderTest, NewPrivateFolderInTheFirstBaseThatHoldsOne) {
    QTemporaryDir runtime, cache;
    const gui::OutputFolder first = gui::OutputFolder::createPrivate({runtime.path()});
    const gui::OutputFolder second = gui::OutputFolder::createPrivate({runtime.path()});
    QFile notAFolder(runtime.filePath("file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    const gui::OutputFolder fallback =
        gui::OutputFolder::createPrivate({notAFolder.fileName(), cache.path()});

    ASSERT_TRUE(first.isValid() && second.isValid() && fallback.isValid());
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(QFileInfo(first.path()).absolutePath(), runtime.path());
    EXPECT_EQ(QFileInfo(fallback.path()).absolutePath(), cache.path());
    // The process number in the name is what later lets removeAbandoned tell whether the folder's
    // owner is still running, so this prefix and that parsing have to change together.
    EXPECT_TRUE(QFileInfo(first.path())
                    .fileName()
                    .startsWith(QStringLiteral("tesmera-reader-%1-").arg(::getpid())));
    EXPECT_EQ(modeOf(first.path()), 0700u);
    EXPECT_EQ(modeOf(fallback.path()), 0700u);
    EXPECT_TRUE(first.isOurs());
    // A folder the caller supplied is not ours, even though the private ones were created inside
    // this same folder.
    EXPECT_FALSE(gui::OutputFolder::given(runtime.path()).isOurs());

    // Removal takes the files and the folder, and a link only as a link.
    QFile file(first.path() + "/a.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString outside = cache.filePath("kept.txt");
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // The link inside the folder points to a file in another directory. Removal that followed
    // links would delete or change that file, which the last check would notice.
    ASSERT_TRUE(QFile::link(outside, first.path() + "/link"));
    // The empty list is the expected answer when nothing had to be left behind.
    EXPECT_EQ(first.remove(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(first.path()));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST(OutputFolderTest, PrivateFoldersPreferMemoryBackedStorage) {
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QStringList withRuntime = gui::OutputFolder::privateBases();
    qunsetenv("XDG_RUNTIME_DIR");
    const QStringList without = gui::OutputFolder::privateBases();
    // The saved value is written back before the first ASSERT, because a failed ASSERT returns
    // from the test at once and would leave the variable removed for the tests that follow in this
    // process.
    qputenv("XDG_RUNTIME_DIR", savedRuntime);

    ASSERT_FALSE(withRuntime.isEmpty());
    EXPECT_EQ(withRuntime.first(), runtime.path());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    EXPECT_EQ(without.last(), cache); // the cache folder only when nothing else is there
    // The expected first base depends on the machine. Where /dev/shm is a tmpfs it comes first and
    // the cache folder last; where it is missing or on another file system, the cache folder has
    // to be both first and last.
    struct statfs shm {};
    const bool shmIsTmpfs = ::statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC;
    EXPECT_EQ(without.first(), shmIsTmpfs ? QString("/dev/shm") : cache);
}

// A folder is taken for abandoned only when it is named as ours after a process that is
// gone, is a real directory (not a link to one) and belongs to us.
TEST(OutputFolderTest, OnlyAbandonedFoldersOfOurOwnAreRemoved) {
    QTemporaryDir base, target;
    // A process that has certainly ended: a child of ours, reaped.
    const pid_t gone = ::fork();
    // The child leaves through _exit so that it does not run the exit handlers or flush the
    // buffers it copied from the test process.
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child keeps its process number as a zombie and would still
    // look present, so the wait has to come before the folders are checked.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Each folder gets a file, so that removal has to deal with a folder that is not empty and the
    // surviving folders can be checked for untouched contents.
    const auto makeFolder = [&](const QString& name) {
        EXPECT_TRUE(QDir(base.path()).mkdir(name));
        QFile file(base.filePath(name + "/plain.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const QString abandoned = QStringLiteral("tesmera-reader-%1-AbC123").arg(gone);
    // The parent of the test process stands for an owner that is still alive; its folder differs
    // from the abandoned one by the number alone.
    const QString running = QStringLiteral("tesmera-reader-%1-AbC123").arg(::getppid());
    const QString foreign = QStringLiteral("other-%1-AbC123").arg(gone);
    makeFolder(abandoned);
    makeFolder(running);
    makeFolder(foreign);
    QFile targetFile(target.filePath("plain.txt"));
    ASSERT_TRUE(targetFile.open(QIODevice::WriteOnly));
    targetFile.close();
    // This name passes the prefix and process checks, so being a link is the one reason left to
    // spare it.
    const QString linked = QStringLiteral("tesmera-reader-%1-Link99").arg(gone);
    ASSERT_TRUE(QFile::link(target.path(), base.filePath(linked)));

    EXPECT_EQ(gui::OutputFolder::removeAbandoned({base.path()}),
              QStringList{base.filePath(abandoned)});
    EXPECT_FALSE(QFileInfo::exists(base.filePath(abandoned)));
    EXPECT_TRUE(QFileInfo::exists(base.filePath(running + "/plain.txt")));
    EXPECT_TRUE(QFileInfo::exists(base.filePath(foreign + "/plain.txt")));
    // isSymLink looks at the link itself; exists would follow it and report on the target instead.
    EXPECT_TRUE(QFileInfo(base.filePath(linked)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target.filePath("plain.txt")));
}

TEST(GuiOptionsTest, CommandLines) {
    // Rows list values in member order, and the last two members default to false, so a row has to
    // spell out uninstall before it can set help.
    struct Case {
        QStringList arguments;
        QString document, outDir, error;
        bool keep, install;
        bool uninstall = false;
        bool help = false;
    };
    // An option with a fixed name has to match in full: "-keepx" and "-hx" become document names
    // instead of errors. An empty "-outdir=" equals no folder given. A second file name is an
    // error that quotes it, while the first stays as the document.
    const Case cases[] = {
        {{}, "", "", "", false, false},
        {{"doc.emdf"}, "doc.emdf", "", "", false, false},
        {{"-outdir=/o", "-keep", "d"}, "d", "/o", "", true, false},
        {{"-outdir="}, "", "", "", false, false},
        {{"-install"}, "", "", "", false, true},
        {{"-uninstall"}, "", "", "", false, false, true},
        {{"--help"}, "", "", "", false, false, false, true},
        {{"-h", "doc"}, "doc", "", "", false, false, false, true},
        {{"-help"}, "", "", "", false, false, false, true},
        {{"-keepx"}, "-keepx", "", "", false, false}, // no option: a file name
        {{"-hx"}, "-hx", "", "", false, false},
        {{"a", "b"}, "a", "", "Invalid parameter [b]", false, false},
    };
    for (const Case& c : cases) {
        const gui::GuiOptions options = gui::parseGuiOptions(c.arguments);
        const std::string trace = c.arguments.join(' ').toStdString();
        EXPECT_EQ(options.document, c.document) << trace;
        EXPECT_EQ(options.outDir, c.outDir) << trace;
        EXPECT_EQ(options.error, c.error) << trace;
        EXPECT_EQ(options.keep, c.keep) << trace;
        EXPECT_EQ(options.install, c.install) << trace;
        EXPECT_EQ(options.uninstall, c.uninstall) << trace;
        EXPECT_EQ(options.help, c.help) << trace;
        // Install, uninstall and help run without a window. The row with a bad parameter expects
        // false here, so an error alone does not change the mode.
        EXPECT_EQ(gui::runsWithoutWindow(options), c.install || c.uninstall || c.help) << trace;
    }
}

// Two layers of escaping apply. Inside quotes, a backslash goes before a dollar sign, backtick,
// double quote or backslash; then the entry's string syntax doubles each backslash. So $ becomes
// \$ and then \\$, and a single backslash becomes two and then four. A percent sign is doubled
// because it starts a field code such as %f, which itself stays outside the quotes.
TEST(DesktopInstallTest, ExecLineQuotesThePathAsDesktopEntriesRequire) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/tesmera-reader", "/usr/bin/tesmera-reader %f"},
        {"/100%/r", "/100%%/r %f"},
        {"/opt/my apps/reader", "\"/opt/my apps/reader\" %f"},
        {"/a$b`c\"d", "\"/a\\\\$b\\\\`c\\\\\"d\" %f"},
        {"/x\\y", "\"/x\\\\\\\\y\" %f"},
        {"/it's", "\"/it's\" %f"},
    };
    for (const auto& [program, line] : cases) {
        EXPECT_EQ(gui::desktopExecLine(program), line) << program.toStdString();
    }
}

// The calls build on each other in one data home: a first install, the same again, a different
// program path, and last a relative path, which must fail because a desktop entry is started from
// no known folder.
TEST(DesktopInstallTest, InstallsUnderTheDataHomeOnceThenReportsAlreadyInstalled) {
    QTemporaryDir home;
    const QString program = "/opt/tesmera/bin/tesmera-reader";
    EXPECT_EQ(gui::installDesktopIntegration(home.path(), program), gui::InstallResult::installed);

    QFile mime(home.filePath("mime/packages/tesmera-reader.xml"));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    const QByteArray mimeText = mime.readAll();
    EXPECT_TRUE(mimeText.contains("<match type=\"string\" offset=\"0\" value=\"emdf\"/>"));
    EXPECT_TRUE(mimeText.contains("<glob pattern=\"*.emdf\"/>"));
    QFile desktop(home.filePath("applications/tesmera-reader.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    // The line breaks on both sides make this match a complete line, so an Exec line with anything
    // added before or after would not pass.
    EXPECT_TRUE(entry.contains("\nExec=/opt/tesmera/bin/tesmera-reader %f\n"));
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-tesmera-document;\n"));
    EXPECT_TRUE(QFile::exists(home.filePath("icons/hicolor/scalable/apps/tesmera-reader.svg")));

    // The tools that read these files accept them (when they are installed).
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        // This file is generated by update-mime-database from the package file, so it can be
        // expected just where that tool exists.
        EXPECT_TRUE(QFile::exists(home.filePath("mime/application/x-tesmera-document.xml")));
    }
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validate.isEmpty()) {
        QProcess check;
        check.start(validate, {desktop.fileName()});
        // start returns before the tool has ended; the exit code and the output are complete only
        // after this wait.
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }

    EXPECT_EQ(gui::installDesktopIntegration(home.path(), program),
              gui::InstallResult::alreadyInstalled);
    // Another program path is a new entry, not the one in place.
    EXPECT_EQ(gui::installDesktopIntegration(home.path(), "/usr/bin/tesmera-reader"),
              gui::InstallResult::installed);
    EXPECT_EQ(gui::installDesktopIntegration(home.path(), "relative/tesmera-reader"),
              gui::InstallResult::failed);
}

// The install must succeed first, as the later steps work on the files it wrote. The check after
// removal covers the links themselves as well as the files.
TEST(DesktopInstallTest, UninstallRemovesWhatInstallWroteAndFollowsNoLink) {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    ASSERT_EQ(gui::installDesktopIntegration(home.path(), "/usr/bin/tesmera-reader"),
              gui::InstallResult::installed);
    const QStringList files = gui::desktopIntegrationFiles(home.path());
    // The size is asserted before indexing, and the position matters: the third path is the icon,
    // which the next steps replace. The removed list is later compared with this one, order
    // included.
    ASSERT_EQ(files.size(), 3);
    // The icon replaced by a link to a file of the user's: the link goes, the file stays.
    const QString kept = elsewhere.filePath("kept.svg");
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::WriteOnly));
    keptFile.close();
    // QFile::link does not overwrite an existing name, so the installed icon has to go before the
    // link can take its place.
    ASSERT_TRUE(QFile::remove(files[2]));
    ASSERT_TRUE(QFile::link(kept, files[2]));

    QStringList removed;
    EXPECT_EQ(gui::removeDesktopIntegration(home.path(), &removed), gui::UninstallResult::removed);
    EXPECT_EQ(removed, files);
    for (const QString& file : files) {
        // exists follows a link and is false for a dangling one, so isSymLink is asked too in
        // order to notice a link that was left behind.
        EXPECT_FALSE(QFileInfo(file).exists() || QFileInfo(file).isSymLink()) << file.toStdString();
    }
    EXPECT_TRUE(QFile::exists(kept));
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        EXPECT_FALSE(QFile::exists(home.filePath("mime/application/x-tesmera-document.xml")));
    }

    // The list is filled by the call, so it is emptied first; the second removal finds nothing and
    // must leave it empty.
    removed.clear();
    EXPECT_EQ(gui::removeDesktopIntegration(home.path(), &removed),
              gui::UninstallResult::notInstalled);
    EXPECT_TRUE(removed.isEmpty());
}

// The table lupdate reads must be the reader's defaults word for word: a text that
// drifted would never be recognised as a default and never be translated.
TEST(DefaultTextsTest, UntranslatedDefaultsAreTheReadersAndOnlyDefaultsAreReplaced) {
    // Without a translation loaded, both lookups must return the reader's own wording: defaultText
    // by key, and shownReaderText by the text itself.
    for (size_t i = 0; i < cli::kDefaultMessageCount; ++i) {
        const cli::DefaultMessage& message = cli::defaultMessages()[i];
        EXPECT_EQ(gui::defaultText(message.key).toStdString(), message.text) << message.key;
        EXPECT_EQ(gui::shownReaderText(message.text).toStdString(), message.text) << message.key;
    }
    // An unknown key gives an empty text; the comparison does not tell a null QString from an
    // empty one.
    EXPECT_EQ(gui::defaultText("noSuchKey"), QString());
    const std::optional<gui::DocumentTexts> texts =
        gui::DocumentTexts::parse(answer("0", {{"title", "Board papers"}}));
    ASSERT_TRUE(texts.has_value());
    // The title differs from the default and is shown as the document has it, while the untouched
    // label goes through the default table.
    EXPECT_EQ(gui::shownText(*texts, "title"), QString("Board papers"));
    EXPECT_EQ(gui::shownText(*texts, "userNameLabel"), QString("Username"));
    // A message with a file name filled in equals no default text, so it has to come back
    // unchanged.
    EXPECT_EQ(gui::shownReaderText("Could not open file [x]: No such file or directory"),
              QString("Could not open file [x]: No such file or directory"));
}

} // namespace
