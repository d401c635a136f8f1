// Ctrl+Alt+E on a real X display with a live accessibility bus: a private Xvfb, session bus,
// accessibility bus launcher and window manager, a GTK entry and a Qt entry in their own
// processes, and the real till executable. Keys are pressed with xdotool, and the till's answer
// is read from its dialog over the accessibility bus, as a screen reader would read it.

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Bounds each wait for the desktop to come up: a helper's first line of output, the accessibility
// bus service, the till turning accessibility on and showing its window, a window becoming active.
// answerTimeoutMs separately bounds how long the till's box may take to appear after the key press
// and to vanish after OK.
constexpr int startTimeoutMs = 20000;
constexpr int answerTimeoutMs = 30000;

using Ref = QPair<QString, QString>; // bus name, object path

// A small AT-SPI client: just what the test needs to find windows and read texts.
class Atspi
{
  public:
    // The connection is the accessibility bus opened in initTestCase, not the session bus, so
    // every query below goes to the registry and the applications on that bus.
    explicit Atspi(QDBusConnection bus) : m_bus(bus) {}

    // Each call blocks for up to two seconds; an error or time-out comes back as a reply of
    // another type, which every caller checks before reading arguments.
    QDBusMessage call(const Ref& ref, const QString& iface, const QString& method,
                      const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(ref.first, ref.second, iface, method);
        m.setArguments(args);
        return m_bus.call(m, QDBus::Block, 2000);
    }

    // The reply is an array of (bus name, object path) structures; a failed call or an empty reply
    // gives an empty list, so a window that closes during a walk simply ends that branch.
    QList<Ref> children(const Ref& ref)
    {
        QList<Ref> out;
        const QDBusMessage r = call(ref, "org.a11y.atspi.Accessible", "GetChildren");
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return out;
        const QDBusArgument arg = r.arguments().first().value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString service;
            QDBusObjectPath path;
            arg.beginStructure();
            arg >> service >> path;
            arg.endStructure();
            out.append({service, path.path()});
        }
        arg.endArray();
        return out;
    }

    // The name is read through the standard Properties interface and arrives wrapped in a variant,
    // which is unwrapped here; a failed call gives an empty string.
    QString name(const Ref& ref)
    {
        const QDBusMessage r = call(ref, "org.freedesktop.DBus.Properties", "Get",
                                    {QString("org.a11y.atspi.Accessible"), QString("Name")});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return {};
        return r.arguments().first().value<QDBusVariant>().variant().toString();
    }

    // The role comes back as plain text, compared by callers with "label" and "push button"; a
    // failed call gives an empty string, which matches neither.
    QString role(const Ref& ref)
    {
        const QDBusMessage r = call(ref, "org.a11y.atspi.Accessible", "GetRoleName");
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
                   ? r.arguments().first().toString()
                   : QString();
    }

    // The state is a list of 32-bit words and only the first word is checked; a failed call or an
    // empty list counts as not active.
    bool active(const Ref& ref)
    {
        const QDBusMessage r = call(ref, "org.a11y.atspi.Accessible", "GetState");
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return false;
        QList<uint> words;
        r.arguments().first().value<QDBusArgument>() >> words;
        return !words.isEmpty() && (words.first() & (1u << 1)); // ACTIVE
    }

    // Asks the daemon of the accessibility bus which process owns the application's bus name; 0
    // when it does not answer.
    uint pid(const Ref& app)
    {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        m << app.first;
        const QDBusMessage r = m_bus.call(m, QDBus::Block, 2000);
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
                   ? r.arguments().first().toUInt()
                   : 0;
    }

    // The top-level windows of the process with this id.
    QList<Ref> windowsOf(qint64 processId)
    {
        // The registry's root has one child per application; the first whose owning process
        // matches gives its own children, the top-level windows. An empty list means the process
        // is not registered yet, so callers poll this inside QTRY loops.
        const Ref root{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
        for (const Ref& app : children(root))
            if (pid(app) == processId)
                return children(app);
        return {};
    }

    // Depth first: a label's name is added before any labels under it, so the list follows the
    // tree's order. Children of a label are searched too, and the recursion stops after five
    // levels below ref.
    QStringList labels(const Ref& ref, int depth = 0)
    {
        QStringList out;
        if (depth > 4)
            return out;
        for (const Ref& child : children(ref)) {
            if (role(child) == "label")
                out << name(child);
            out << labels(child, depth + 1);
        }
        return out;
    }

    // Returns the first match in depth-first order, with the same depth bound as labels; an empty
    // Ref, recognised by its empty bus name, means nothing was found.
    Ref find(const Ref& ref, const QString& wantedRole, int depth = 0)
    {
        if (depth > 4)
            return {};
        for (const Ref& child : children(ref)) {
            if (role(child) == wantedRole)
                return child;
            const Ref below = find(child, wantedRole, depth + 1);
            if (!below.first.isEmpty())
                return below;
        }
        return {};
    }

  private:
    QDBusConnection m_bus;
};

// The extra folders are only searched when the program is not in PATH, which covers the bus
// launcher living in a libexec folder.
QString findProgram(const QString& name, const QStringList& extraDirs = {})
{
    const QString inPath = QStandardPaths::findExecutable(name);
    return inPath.isEmpty() ? QStandardPaths::findExecutable(name, extraDirs) : inPath;
}

// A Python 3 that can show a GTK 3 window (a shim in PATH may lack the system's gi module).
QString findGtkPython()
{
    // The system interpreter is tried before the one in PATH. Each candidate imports Gtk 3 through
    // gi in a child process with a twenty-second limit; one that hangs is killed and the next is
    // tried, and an empty string means none worked.
    QStringList candidates{"/usr/bin/python3"};
    const QString inPath = QStandardPaths::findExecutable("python3");
    if (!inPath.isEmpty())
        candidates << inPath;
    for (const QString& py : candidates) {
        if (!QFileInfo(py).isExecutable())
            continue;
        QProcess p;
        p.start(py, {"-c", "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return py;
        p.kill();
        p.waitForFinished();
    }
    return {};
}

} // namespace

class TestLiveHotKey : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void pressReadsFocusedText_data();
    void pressReadsFocusedText();

  private:
    QProcess* start(const QString& program, const QStringList& args);
    void stop(QProcess* p);
    bool runTool(const QStringList& args);
    QString firstLine(QProcess* p);
    bool activate(const QString& title);

    // Holds the home, runtime and till folders; the temporary folder and all in it are removed
    // when this is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The environment for every started process; DISPLAY and the session bus address are added as
    // their helpers report them, so each later process sees the earlier ones.
    QProcessEnvironment m_env;
    // In start order, so cleanupTestCase can stop them in reverse: the till before the bus and the
    // display.
    QList<QProcess*> m_started;
    QString m_xdotool;
    QString m_python;
    std::unique_ptr<Atspi> m_atspi;
    QProcess* m_till = nullptr;
    // One "tag time" entry per data row, printed together in cleanupTestCase.
    QStringList m_times;
    // Numbers each entry window, so its title matches no earlier row's window in xdotool's
    // exact-name search.
    int m_windows = 0;
};

QProcess* TestLiveHotKey::start(const QString& program, const QStringList& args)
{
    // Parented to the test, so a process that is never stopped is still deleted with it.
    auto* p = new QProcess(this);
    p->setProcessEnvironment(m_env);
    // Each helper leads its own process group, so that stopping it also stops what it started.
    p->setChildProcessModifier([] { ::setsid(); });
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(program, args);
    // Recorded even when the start failed; stop checks the state before signalling.
    m_started << p;
    return p;
}

void TestLiveHotKey::stop(QProcess* p)
{
    // A negative pid sends the signal to the whole process group, which setsid made the helper
    // lead; SIGTERM first, SIGKILL after three seconds without exit.
    if (p->state() != QProcess::NotRunning) {
        ::kill(-pid_t(p->processId()), SIGTERM);
        if (!p->waitForFinished(3000)) {
            ::kill(-pid_t(p->processId()), SIGKILL);
            p->waitForFinished(3000);
        }
    }
    // deleteLater rather than delete, so a QProcess whose signals are still being delivered is
    // freed only once the event loop is back.
    m_started.removeAll(p);
    p->deleteLater();
}

bool TestLiveHotKey::runTool(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    // Runs xdotool with the shared environment so it works on the private display; it is killed
    // after ten seconds, and only a normal exit with code 0 counts as success.
    p.start(m_xdotool, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Waits in 200 ms steps until a whole line is buffered, the process ends, or startTimeoutMs
// passes; empty when no line came. It reads Xvfb's display number, the bus address and the
// entries' "ready".
QString TestLiveHotKey::firstLine(QProcess* p)
{
    QElapsedTimer t;
    t.start();
    while (!p->canReadLine() && p->state() != QProcess::NotRunning && t.elapsed() < startTimeoutMs)
        p->waitForReadyRead(200);
    return p->canReadLine() ? QString::fromUtf8(p->readLine()).trimmed() : QString();
}

bool TestLiveHotKey::activate(const QString& title)
{
    // The name is anchored so "Entry gtk 1" cannot also match "Entry gtk 10"; --sync makes the
    // search wait for the window and the activation wait until it has happened.
    return runTool(
        {"search", "--sync", "--limit", "1", "--name", "^" + title + "$", "windowactivate", "--sync"});
}

void TestLiveHotKey::initTestCase()
{
    // The pieces of a desktop; scripts/install-deps.sh installs them.
    const QStringList libexec{"/usr/libexec", "/usr/lib/at-spi2-core",
                              "/usr/lib/x86_64-linux-gnu/at-spi2-core"};
    const QString xvfb = findProgram("Xvfb");
    const QString dbus = findProgram("dbus-daemon");
    const QString launcher = findProgram("at-spi-bus-launcher", libexec);
    const QString wm = findProgram("openbox");
    m_xdotool = findProgram("xdotool");
    m_python = findGtkPython();
    // All missing pieces are gathered first so one skip message names them together.
    QStringList missing;
    if (xvfb.isEmpty())
        missing << "Xvfb (xvfb)";
    if (dbus.isEmpty())
        missing << "dbus-daemon (dbus)";
    if (launcher.isEmpty())
        missing << "at-spi-bus-launcher (at-spi2-core)";
    if (wm.isEmpty())
        missing << "openbox";
    if (m_xdotool.isEmpty())
        missing << "xdotool";
    if (m_python.isEmpty())
        missing << "Python 3 with GTK 3 (python3-gi, gir1.2-gtk-3.0)";
    const QString till = qEnvironmentVariable("VORNIX_PROGRAM_DIR") + "/vornix";
    if (!QFileInfo(till).isExecutable())
        missing << "the till executable " + till;
    // QSKIP in initTestCase skips every row instead of failing them.
    if (!missing.isEmpty())
        QSKIP(qPrintable("live desktop not available, missing: " + missing.join(", ") +
                         "; scripts/install-deps.sh installs the packages"));

    // Orphans of the helpers (bus services started on demand) become this process's children,
    // so that none is left behind.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    // home becomes HOME, runtime becomes XDG_RUNTIME_DIR and holds the bus socket, till becomes
    // VORNIX_HOME.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char* sub : {"home", "runtime", "till"})
        QVERIFY(QDir(m_dir->path()).mkpath(sub));
    // Owner-only access, as the XDG base directory rules require of a runtime directory.
    QFile::setPermissions(m_dir->filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Nothing of the desktop writes into the real user's home or settings.
    m_env = QProcessEnvironment::systemEnvironment();
    // Removing these keeps helpers off the user's own Wayland session, accessibility bus and
    // session manager, and leaves accessibility unforced, so the check below can see the till
    // enable it by itself.
    for (const char* var :
         {"WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "AT_SPI_BUS_ADDRESS",
          "NO_AT_BRIDGE", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "SESSION_MANAGER"})
        m_env.remove(var);
    m_env.insert("HOME", m_dir->filePath("home"));
    m_env.insert("XDG_RUNTIME_DIR", m_dir->filePath("runtime"));
    m_env.insert("GSETTINGS_BACKEND", "memory");
    m_env.insert("QT_QPA_PLATFORM", "xcb");
    m_env.insert("VORNIX_HOME", m_dir->filePath("till"));

    // -displayfd 1 makes Xvfb pick a free display and write its number to standard output, read by
    // firstLine, so no fixed number can clash with another display.
    QProcess* x = start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const QString display = firstLine(x);
    QVERIFY2(!display.isEmpty(), "Xvfb did not report its display");
    m_env.insert("DISPLAY", ":" + display);

    // The daemon prints its address on standard output and puts its socket in the private runtime
    // folder.
    QProcess* bus = start(dbus, {"--session", "--nofork", "--print-address=1",
                                 "--address=unix:tmpdir=" + m_dir->filePath("runtime")});
    const QString address = firstLine(bus);
    QVERIFY2(!address.isEmpty(), "the session bus did not report its address");
    m_env.insert("DBUS_SESSION_BUS_ADDRESS", address);

    // The launcher finds the new session bus through m_env and registers org.a11y.Bus there, which
    // is polled for next.
    start(launcher, {});
    QDBusConnection session = QDBusConnection::connectToBus(address, "live-session");
    QVERIFY(session.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(session.interface()->isServiceRegistered("org.a11y.Bus"), startTimeoutMs);
    // GetAddress gives the address of the separate accessibility bus, where the registry and the
    // applications' accessible objects live.
    const QDBusMessage a11y = session.call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    QVERIFY(a11y.type() == QDBusMessage::ReplyMessage && !a11y.arguments().isEmpty());
    QDBusConnection a11yBus = QDBusConnection::connectToBus(a11y.arguments().first().toString(), "live-a11y");
    QVERIFY(a11yBus.isConnected());
    m_atspi = std::make_unique<Atspi>(a11yBus);

    // Reads org.a11y.Status.IsEnabled on the session bus; a failed call counts as disabled.
    auto isEnabled = [&session] {
        QDBusMessage get = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.a11y.Status") << QString("IsEnabled");
        const QDBusMessage r = session.call(get);
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() &&
               r.arguments().first().value<QDBusVariant>().variant().toBool();
    };
    // A desktop with accessibility off, as most are: the till turns it on.
    QVERIFY(!isEnabled());

    // xdotool's windowactivate needs a window manager to pass the activation to.
    start(wm, {"--sm-disable"});
    m_till = start(till, {});
    // The till must switch accessibility on by itself; only then will the entries started later in
    // each row appear on the bus.
    QTRY_VERIFY_WITH_TIMEOUT(isEnabled(), startTimeoutMs);
    // The till is ready once its main window is on screen and on the bus.
    QTRY_VERIFY_WITH_TIMEOUT(m_atspi->windowsOf(m_till->processId()).size() >= 1, startTimeoutMs);
}

void TestLiveHotKey::cleanupTestCase()
{
    // Printed once for all rows, so the times can be compared side by side.
    if (!m_times.isEmpty())
        qInfo().noquote() << "answer times:" << m_times.join(", ");
    // Both named connections are closed before the daemons behind them are stopped below.
    m_atspi.reset();
    QDBusConnection::disconnectFromBus("live-a11y");
    QDBusConnection::disconnectFromBus("live-session");
    // The till first, the display last.
    while (!m_started.isEmpty())
        stop(m_started.takeLast());
    // Reap what the helpers left (they were given to this process).
    QElapsedTimer t;
    t.start();
    // waitpid with -1 and WNOHANG reaps any child: a pid means one was reaped and the loop goes
    // straight on, 0 means some still run, so it waits 20 ms, and -1 means none are left; five
    // seconds at most.
    while (t.elapsed() < 5000) {
        const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
        if (reaped < 0)
            break; // no children left
        if (reaped == 0)
            QTest::qWait(20);
    }
}

void TestLiveHotKey::pressReadsFocusedText_data()
{
    // program picks the entry: "gtk", "gtk-button", "qt" or "x". selStart equal to selEnd places
    // only the caret; shown is the one text expected in the till's box.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("shown");

    // The caret is inside "4711", so the expected answer is the whole digit run around it.
    QTest::newRow("GTK entry, caret in 4711") << "gtk"
                                              << "ab4711cd" << 4 << 4 << "4711";
    QTest::newRow("GTK entry, selection") << "gtk"
                                          << "a12b34" << 0 << 6 << "12";
    QTest::newRow("GTK window without a text field") << "gtk-button"
                                                     << "OK" << 0 << 0 << "Žádné textové pole nemá fokus.";
    // Started after the till: accessibility is on by then.
    QTest::newRow("Qt entry, caret in 4711") << "qt"
                                             << "ab4711cd" << 3 << 3 << "4711";
    QTest::newRow("Qt entry, selection") << "qt"
                                         << "a12b34" << 0 << 6 << "12";
    // xlogo is not on the accessibility bus, so the till cannot read it; text and selection are
    // unused here.
    QTest::newRow("X program not on the bus")
        << "x"
        << "" << 0 << 0
        << "Text tohoto programu nelze přečíst. Byl-li program spuštěn před "
           "pokladnou, spusťte jej znovu.";
}

void TestLiveHotKey::pressReadsFocusedText()
{
    QFETCH(QString, program);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, shown);

    // The counter makes this row's title unique, so activate and the bus checks find only this
    // window.
    const QString title = QString("Entry %1 %2").arg(program).arg(++m_windows);
    QProcess* entry = nullptr;
    // The GTK helper script gets title, text and selection, and "button" for the variant without a
    // text field.
    if (program == "gtk" || program == "gtk-button") {
        const QString script = qEnvironmentVariable("VORNIX_SOURCE_DIR") + "/tests/app/gtkentry.py";
        QStringList args{script, title, text, QString::number(selStart), QString::number(selEnd)};
        if (program == "gtk-button")
            args << "button";
        entry = start(m_python, args);
    } else if (program == "qt") {
        // The Qt entry is this test executable again; main hands --qt-entry to runQtEntry before
        // QTest runs.
        entry = start(QCoreApplication::applicationFilePath(),
                      {"--qt-entry", title, text, QString::number(selStart), QString::number(selEnd)});
    } else {
        const QString xlogo = findProgram("xlogo");
        if (xlogo.isEmpty())
            QSKIP("xlogo (x11-apps) is missing");
        entry = start(xlogo, {"-title", title});
    }
    // The guard stops the entry on every way out of the function, failed checks and QSKIP
    // included.
    auto stopEntry = qScopeGuard([&] { stop(entry); });
    // xlogo prints nothing, the other entries print "ready" once focus and selection are set.
    if (program != "x")
        QCOMPARE(firstLine(entry), QString("ready"));
    QTRY_VERIFY_WITH_TIMEOUT(activate(title), startTimeoutMs);
    // xlogo has no bus presence, so only the other entries can be checked for an active window.
    if (program != "x") {
        // The program shows its window as active on the bus before the key is pressed.
        auto activeOnBus = [&] {
            for (const Ref& w : m_atspi->windowsOf(entry->processId()))
                if (m_atspi->active(w))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(activeOnBus(), startTimeoutMs);
    }

    // Measures from the key press until the box is found on the bus, recorded per row.
    QElapsedTimer answer;
    answer.start();
    QVERIFY(runTool({"key", "ctrl+alt+e"}));
    Ref box;
    // Sets box as it finds it; also used after OK to wait until no "Warning" window remains.
    auto boxShown = [&] {
        for (const Ref& w : m_atspi->windowsOf(m_till->processId()))
            if (m_atspi->name(w) == "Warning") {
                box = w;
                return true;
            }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(boxShown(), answerTimeoutMs);
    m_times << QString("%1 %2 ms").arg(QTest::currentDataTag()).arg(answer.elapsed());
    qInfo().noquote() << "answer after" << answer.elapsed() << "ms";

    // The box's text, as a screen reader reads it: the image has no name, the label has the text.
    QStringList texts = m_atspi->labels(box);
    // Dropping empty names leaves only worded labels, and exactly one must remain.
    texts.removeAll(QString());
    QCOMPARE(texts, QStringList{shown});

    // OK closes the box.
    const Ref ok = m_atspi->find(box, "push button");
    QVERIFY(!ok.first.isEmpty());
    // Action 0 of the push button is its click; the reply is not checked, the wait below tells the
    // result.
    m_atspi->call(ok, "org.a11y.atspi.Action", "DoAction", {0});
    QTRY_VERIFY_WITH_TIMEOUT(!boxShown(), answerTimeoutMs);
}

// The Qt entry of the live test: this same executable started with --qt-entry.
static int runQtEntry(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Arguments: program, --qt-entry, title, text, selection start, selection end; fewer than six
    // ends with code 2 before any window opens.
    if (a.size() < 6)
        return 2;
    QLineEdit edit;
    edit.setWindowTitle(a.at(2));
    edit.setText(a.at(3));
    const int start = a.at(4).toInt();
    const int end = a.at(5).toInt();
    edit.show();
    edit.activateWindow();
    // Queued until the event loop runs, so focus and selection go to the shown window; "ready" is
    // printed only after them.
    QTimer::singleShot(0, &edit, [&] {
        edit.setFocus();
        // setSelection takes a start and a length, hence end - start.
        if (start == end)
            edit.setCursorPosition(start);
        else
            edit.setSelection(start, end - start);
        // Flushed at once because standard output is a pipe, and firstLine in the test waits for
        // this line.
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}

int main(int argc, char** argv)
{
    // Checked before any QApplication exists, so the entry run never starts the test cases.
    if (argc > 1 && qstrcmp(argv[1], "--qt-entry") == 0)
        return runQtEntry(argc, argv);
    QApplication app(argc, argv);
    TestLiveHotKey test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_livehotkey.moc"
