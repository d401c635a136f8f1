/*
 * Implements the desktop focused-text reader over the accessibility bus. It fills a FocusedText
 * with the focused field's text, caret and selection as UTF-16 offsets, or returns a
 * FocusedTextResult with a Czech detail message. Each read() opens a private named connection and
 * retries readFrom(), which walks the registry's applications, their active windows and, through
 * findFocused(), their on-screen descendants. Small static helpers wrap each blocking D-Bus call
 * and turn a failed reply into an empty value, and the reader keeps no state between calls.
 * enableDesktopAccessibility() separately asks the accessibility bus to mark accessibility as
 * enabled.
 */
#include "platform/focusedtext.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QThread>

#include <algorithm>
#include <unistd.h>

namespace
{

// AT-SPI over D-Bus: the accessibility bus address comes from the session bus, the registry
// lists the applications, the active window is searched for the object in the FOCUSED state,
// and its Text interface gives text, caret and selection. A program that has just got the focus
// back from the hot key's grab marks its window ACTIVE and its field FOCUSED a few tens of
// milliseconds later, so a walk that finds nothing is repeated for a short while.
constexpr int callTimeoutMs = 500;
// How long read() keeps retrying a walk that did not reach Read; the elapsed time includes the
// calls themselves, so slow replies mean fewer attempts.
constexpr int retryForMs = 300;
constexpr int retryPauseMs = 15;
// Caps how many objects findFocused() enters in one readFrom(), counted across every window
// searched.
constexpr int maxVisited = 4000;
// Upper limit on the characters requested from GetText; longer text is cut at this many code
// points.
constexpr int maxChars = 65534;
// Bit positions in the state mask that states() builds and has() tests.
constexpr uint stateActive = 1;
constexpr uint stateFocused = 12;
constexpr uint stateShowing = 25;

using Ref = QPair<QString, QString>; // bus name, object path

// D-Bus interface names passed to call() and property().
const QString accessibleIface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textIface = QStringLiteral("org.a11y.atspi.Text");

class AtspiReader : public FocusedTextReader
{
  public:
    FocusedTextResult read(FocusedText* out, QString* detail) override
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            *detail = QStringLiteral("Sběrnice přístupnosti není k dispozici (chybí sezení D-Bus).");
            return FocusedTextResult::NoAccess;
        }
        // The session bus only supplies the address of the separate accessibility bus, where the
        // registry lives.
        QDBusMessage ask =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage address = session.call(ask, QDBus::Block, callTimeoutMs);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) {
            *detail = QStringLiteral("Sběrnice přístupnosti není k dispozici.");
            return FocusedTextResult::NoAccess;
        }
        const QString name = QStringLiteral("vornix-a11y");
        FocusedTextResult result = FocusedTextResult::NoAccess;
        {
            // A named private connection; the inner scope drops this handle before
            // disconnectFromBus(name), so no copy outlives the connection and the next read()
            // connects afresh.
            QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().first().toString(), name);
            if (bus.isConnected()) {
                QElapsedTimer since;
                since.start();
                // Runs at least once. The returned result and detail are those of the last
                // attempt, so a timeout reports the most recent failure.
                for (;;) {
                    result = readFrom(bus, out, detail);
                    if (result == FocusedTextResult::Read || since.elapsed() >= retryForMs)
                        break;
                    QThread::msleep(retryPauseMs);
                }
            } else {
                *detail = QStringLiteral("Sběrnice přístupnosti není k dispozici.");
            }
        }
        QDBusConnection::disconnectFromBus(name);
        return result;
    }

  private:
    // Every D-Bus request goes through here, blocking for up to callTimeoutMs. Callers check the
    // reply type themselves and treat an error or timeout as "nothing".
    static QDBusMessage call(QDBusConnection& bus, const Ref& ref, const QString& iface,
                             const QString& method, const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(ref.first, ref.second, iface, method);
        m.setArguments(args);
        return bus.call(m, QDBus::Block, callTimeoutMs);
    }

    // GetChildren replies with an array of (bus name, object path) structures. Any failed reply
    // gives an empty list, which ends the walk below that object.
    static QList<Ref> children(QDBusConnection& bus, const Ref& ref)
    {
        QList<Ref> out;
        const QDBusMessage r = call(bus, ref, accessibleIface, QStringLiteral("GetChildren"));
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

    // GetState replies with an array of 32-bit words. Word 0 fills bits 0–31 and word 1 bits
    // 32–63, so state 25 is bit 25 of the first word; any words after the second are ignored, and
    // a failure gives 0, meaning no state set.
    static quint64 states(QDBusConnection& bus, const Ref& ref)
    {
        const QDBusMessage r = call(bus, ref, accessibleIface, QStringLiteral("GetState"));
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return 0;
        const QDBusArgument arg = r.arguments().first().value<QDBusArgument>();
        QList<uint> words;
        arg >> words;
        quint64 bits = 0;
        for (int i = 0; i < words.size() && i < 2; ++i)
            bits |= quint64(words.at(i)) << (32 * i);
        return bits;
    }

    static bool has(quint64 bits, uint state) { return bits & (quint64(1) << state); }

    // Reads a property through org.freedesktop.DBus.Properties.Get and unwraps the variant. On
    // failure it returns an invalid QVariant, which readFrom() takes to mean the object has no
    // Text interface.
    static QVariant property(QDBusConnection& bus, const Ref& ref, const QString& iface, const QString& prop)
    {
        const QDBusMessage r = call(bus, ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {iface, prop});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return {};
        return r.arguments().first().value<QDBusVariant>().variant();
    }

    // Depth-first search below an active window for the focused object, visiting only what is
    // on screen and giving up after a bounded number of objects.
    static bool findFocused(QDBusConnection& bus, const Ref& ref, int* visited, Ref* found)
    {
        // The counter is shared through the pointer, so the limit covers the whole readFrom() and
        // not one subtree.
        if (++*visited > maxVisited)
            return false;
        const quint64 s = states(bus, ref);
        if (has(s, stateFocused)) {
            *found = ref;
            return true;
        }
        for (const Ref& child : children(bus, ref)) {
            if (*visited > maxVisited)
                return false;
            // A child is entered only if it is showing or is itself focused, which prunes hidden
            // subtrees. The child's state is fetched again when the recursive call checks FOCUSED.
            const quint64 cs = states(bus, child);
            if (!has(cs, stateShowing) && !has(cs, stateFocused))
                continue;
            if (findFocused(bus, child, visited, found))
                return true;
        }
        return false;
    }

    // AT-SPI counts characters (code points); QString counts UTF-16 units.
    static int toUtf16(const QString& text, int codePoints)
    {
        // Example: for "a😀b" and 2 code points, 'a' moves i to 1 and the surrogate pair moves it
        // to 3, so the result is 3. The result never exceeds text.size(), and a negative count
        // gives 0.
        int i = 0;
        for (int n = 0; n < codePoints && i < text.size(); ++n)
            i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        return i;
    }

    // This program's own entry on the bus is skipped: it could only answer once this walk is over.
    static bool isOwnApplication(QDBusConnection& bus, const Ref& app)
    {
        // Asks the bus daemon for the process ID behind the application's bus name. If that fails,
        // the result is false and the application is searched like any other.
        const QDBusMessage r =
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
                         << app.first,
                     QDBus::Block, callTimeoutMs);
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() &&
               r.arguments().first().toUInt() == uint(::getpid());
    }

    FocusedTextResult readFrom(QDBusConnection& bus, FocusedText* out, QString* detail)
    {
        const Ref root{QStringLiteral("org.a11y.atspi.Registry"),
                       QStringLiteral("/org/a11y/atspi/accessible/root")};
        Ref focused;
        int visited = 0;
        bool active = false;
        bool found = false;
        // The first focused object found ends both loops. active records whether any application
        // had an active window, so the two failure results below can be told apart.
        for (const Ref& app : children(bus, root)) {
            if (isOwnApplication(bus, app))
                continue;
            for (const Ref& window : children(bus, app)) {
                if (!has(states(bus, window), stateActive))
                    continue;
                active = true;
                found = findFocused(bus, window, &visited, &focused);
                if (found)
                    break;
            }
            if (found)
                break;
        }
        if (!active) {
            *detail = QStringLiteral("Aktivní okno není na sběrnici přístupnosti.");
            return FocusedTextResult::Unreadable;
        }
        if (!found) {
            *detail = QStringLiteral("Nenalezen aktivní textový prvek.");
            return FocusedTextResult::NoTextField;
        }
        // An object without the Text interface has no CharacterCount, so a focused button, for
        // example, ends here as NoTextField.
        const QVariant count = property(bus, focused, textIface, QStringLiteral("CharacterCount"));
        if (!count.isValid()) {
            *detail = QStringLiteral("Aktivní prvek neobsahuje text.");
            return FocusedTextResult::NoTextField;
        }
        const int chars = std::min(count.toInt(), maxChars);
        // Asks for offsets 0 to chars, so text beyond maxChars is not transferred.
        const QDBusMessage t = call(bus, focused, textIface, QStringLiteral("GetText"), {0, chars});
        if (t.type() != QDBusMessage::ReplyMessage || t.arguments().isEmpty()) {
            *detail = QStringLiteral("Text aktivního prvku nelze přečíst.");
            return FocusedTextResult::Unreadable;
        }
        out->text = t.arguments().first().toString();
        // A missing caret property converts to 0, which puts the caret at the start of the text.
        const int caret = property(bus, focused, textIface, QStringLiteral("CaretOffset")).toInt();
        out->selStart = out->selEnd = toUtf16(out->text, caret);
        // Only the first selection is used. A reversed range is ordered with min/max, and both
        // ends are clamped to the text that was read.
        const QDBusMessage n = call(bus, focused, textIface, QStringLiteral("GetNSelections"));
        if (n.type() == QDBusMessage::ReplyMessage && !n.arguments().isEmpty() &&
            n.arguments().first().toInt() > 0) {
            const QDBusMessage sel = call(bus, focused, textIface, QStringLiteral("GetSelection"), {0});
            if (sel.type() == QDBusMessage::ReplyMessage && sel.arguments().size() >= 2) {
                const int a = sel.arguments().at(0).toInt();
                const int b = sel.arguments().at(1).toInt();
                out->selStart = toUtf16(out->text, std::min(a, b));
                out->selEnd = toUtf16(out->text, std::max(a, b));
            }
        }
        return FocusedTextResult::Read;
    }
};

} // namespace

// Returns a new reader on each call; the reader holds no members, so separate instances share
// nothing.
std::unique_ptr<FocusedTextReader> createDesktopFocusedTextReader()
{
    return std::make_unique<AtspiReader>();
}

void enableDesktopAccessibility()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    // Sent without waiting: the bus launcher may first have to be started by the session bus.
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant, hence the QDBusVariant wrapper; no reply
    // is awaited, so failures go unreported.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(true));
    session.send(set);
}
