// The built tesmera-reader where no window is needed or none can be shown: run as a
// package's scripts or a terminal user would, with and without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <string>
#include <unistd.h>

namespace {

// Runs the built program as a child process and checks what a caller without a window sees: exit
// status, standard output and standard error. Each test goes through runReaderGui, which starts
// the child in a scrubbed environment, waits for it to end and packs the result into an Outcome.
// No state is shared between tests, but the install test makes its runs in a fixed order against
// one temporary data folder, since each run depends on what the previous one left there.
struct Outcome {
    int status = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unless `extra` sets them.
Outcome runReaderGui(const QStringList& arguments, const QStringList& extra = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANGUAGE goes too, because a value inherited from the caller's session can outrank LANG and
    // LC_ALL when messages are chosen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE"}) {
        environment.remove(name);
    }
    environment.insert("LANG", "C.UTF-8");
    environment.insert("LC_ALL", "C.UTF-8");
    // Applied last so that a test can override the defaults above. Only the first '=' splits:
    // "XDG_DATA_HOME=/tmp/a=b" sets XDG_DATA_HOME to "/tmp/a=b".
    for (const QString& setting : extra) {
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(TESMERA_GUI_BINARY, arguments);
    Outcome run;
    // The limit is 60 seconds. A child that hangs is killed and then waited for again, so its exit
    // state is settled before it is read; the kill shows up as crashed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    // The exit code means something only after a normal exit, which is why tests check crashed
    // beside status.
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(StartUpTest, HelpNeedsNoDisplay) {
    for (const char* option : {"--help", "-h", "-help"}) {
        const Outcome run = runReaderGui({option});
        EXPECT_FALSE(run.crashed) << option;
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_TRUE(run.out.startsWith("Usage: tesmera-reader [-outdir=<folder>] [-keep] "))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("-uninstall")) << option;
        // Requested help belongs on standard output alone, so that it can be piped.
        EXPECT_EQ(run.err, QString()) << option;
    }
}

// Qt alone would abort (status 134) with a text about reinstalling the program.
TEST(StartUpTest, WithoutADisplayItSaysSoAndEndsWithTwo) {
    const struct {
        const char* name;
        QStringList environment;
    } kCases[] = {
        {"nothing named", {}},
        {"an X display nobody serves", {"DISPLAY=:987"}},
        {"xcb asked for without a display", {"QT_QPA_PLATFORM=xcb"}},
    };
    for (const auto& c : kCases) {
        const Outcome run = runReaderGui({"/tmp/some.emdf"}, c.environment);
        EXPECT_FALSE(run.crashed) << c.name;
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_TRUE(run.err.contains("tesmera-reader: cannot show a window: no display"))
            << c.name << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("reinstall", Qt::CaseInsensitive)) << c.name;
        EXPECT_EQ(run.out, QString()) << c.name;
    }
}

TEST(StartUpTest, InstallAndUninstallWithoutADisplaySayWhatTheyDid) {
    QTemporaryDir home;
    // Points the per-user data folder at a temporary one, so the desktop entry of whoever runs the
    // tests is left alone.
    const QString dataHome = "XDG_DATA_HOME=" + home.path();
    const QString desktop = home.filePath("applications/tesmera-reader.desktop");

    const Outcome installed = runReaderGui({"-install"}, {dataHome});
    EXPECT_EQ(installed.status, 0) << installed.err.toStdString();
    EXPECT_TRUE(installed.out.startsWith("Tesmera Reader Installed\n"))
        << installed.out.toStdString();
    EXPECT_TRUE(installed.out.contains("  " + desktop + "\n"));
    EXPECT_TRUE(QFile::exists(desktop));

    // The second install finds the first one's files and must still succeed, with a different
    // first line.
    const Outcome again = runReaderGui({"-install"}, {dataHome});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.startsWith("Tesmera Reader has already been installed\n"));

    const Outcome removed = runReaderGui({"-uninstall"}, {dataHome});
    EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.out.startsWith("Removed:\n")) << removed.out.toStdString();
    EXPECT_TRUE(removed.out.contains("  " + desktop + "\n"));
    EXPECT_FALSE(QFile::exists(desktop));

    // Removing twice is no error: status stays 0 although the previous run already deleted the
    // entry.
    const Outcome nothing = runReaderGui({"-uninstall"}, {dataHome});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_TRUE(nothing.out.contains("nothing to remove")) << nothing.out.toStdString();

    QTemporaryDir readOnly;
    // Read and execute without write lets the folder be entered but nothing be created in it.
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner);
    const Outcome refused = runReaderGui({"-install"}, {"XDG_DATA_HOME=" + readOnly.path()});
    // Root bypasses permission bits, so the refusal can be expected only from other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains("could not write under " + readOnly.path()))
            << refused.err.toStdString();
    }
    // Write permission returns before readOnly is destroyed, since deleting a folder's contents
    // needs it.
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// LANG=de_DE.UTF-8 (and fr_FR): the front end's words in that language, with no display.
TEST(StartUpTest, TheUsageAndTheMessagesComeInTheUsersLanguage) {
    const struct {
        const char* locale;
        const char* usage;
        const char* noDisplay;
    } kLanguages[] = {
        {"de_DE.UTF-8", "Aufruf: tesmera-reader [-outdir=<Ordner>]",
         "Es wurde keine Anzeige gefunden"},
        {"fr_FR.UTF-8", "Usage : tesmera-reader [-outdir=<dossier>]", "aucun affichage trouvé"},
    };
    for (const auto& language : kLanguages) {
        // LC_ALL must be set along with LANG: it takes precedence, and runReaderGui's C.UTF-8
        // default would otherwise win.
        const QStringList environment = {QString("LANG=") + language.locale,
                                         QString("LC_ALL=") + language.locale};
        const Outcome help = runReaderGui({"--help"}, environment);
        EXPECT_EQ(help.status, 0) << language.locale;
        EXPECT_TRUE(help.out.startsWith(language.usage)) << help.out.toStdString();
        const Outcome noDisplay = runReaderGui({"/tmp/x.emdf"}, environment);
        EXPECT_EQ(noDisplay.status, 2) << language.locale;
        EXPECT_TRUE(noDisplay.err.contains(language.noDisplay)) << noDisplay.err.toStdString();
    }
}

TEST(StartUpTest, AWrongCommandLineShowsTheUsageAndEndsWithTwo) {
    // The offscreen platform needs no display, so status 2 here stems from the second file name. A
    // missing display also gives 2, hence the check of the message.
    const Outcome run = runReaderGui({"a.emdf", "b.emdf"}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("Invalid parameter [b.emdf]\nUsage: tesmera-reader"))
        << run.err.toStdString();
}

} // namespace
