/*
 * Shows a start-up splash: a borderless, always-on-top picture window with title, subtitle,
 * optional credit and a status line, optionally over a full-screen covering window of a set colour
 * and opacity. Show() builds everything once and must run before SetStatusText(), label() or
 * hotKeyActive() find anything. Close() or the Shift+Ctrl+F9 key removes the windows through
 * closeWindows(). With auto-close set, a TStartThread waits until the user-interface loop first
 * goes idle, and its end runs finishAutoClose(), which does what Close() then refuses to do.
 */
#include "app/ui/vstartdlgtarvel.h"

#include "platform/hotkeys.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace
{

// The same combination serves the system-wide hot key and, when that cannot be registered, the
// window-local shortcut.
const QKeyCombination closeKey(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_F9);

QRect screenRect()
{
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen, the cover and the centring use a 1024×768 area at the origin.
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TStartThread::TStartThread(QObject* parent) : QThread(parent)
{
    // The dispatcher of the user-interface thread says when its loop is about to wait.
    QAbstractEventDispatcher* ui = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    // A permit is added only when none is waiting, so repeated idle moments never pile up more
    // than one; the first lets run() return.
    connect(ui, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (m_idle.available() == 0)
            m_idle.release();
    });
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TStartThread::run()
{
    // Blocks the worker until the user-interface loop is about to wait for events, that is, until
    // start-up work has let it go idle.
    m_idle.acquire();
}

TStartDialogTarvel::TStartDialogTarvel(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("StartDialogTarvel1"));
}

TStartDialogTarvel::~TStartDialogTarvel()
{
    delete m_hotKey;
    delete m_cover;
    delete m_window;
}

int TStartDialogTarvel::labelLeft(int x, int width, Qt::Alignment alignment)
{
    // A right-aligned text ends at x: x 400 and width 120 give 280, while x 50 with width 120
    // would give −70 and is held at 0.
    const int left = (alignment & Qt::AlignRight) ? x - width : x;
    return std::max(0, left);
}

int TStartDialogTarvel::clampOpacity(int value)
{
    // Opacity is on a 0–255 scale, so 300 becomes 255 and −5 becomes 0.
    return std::clamp(value, 0, 255);
}

void TStartDialogTarvel::Show()
{
    // A second call while the splash is up does nothing.
    if (m_window)
        return;
    // The guarded members are assigned once and the new objects used through plain pointers: a
    // QPointer is read afresh on every use, so the compiler cannot know it still holds the object.
    // 1. Borderless, always on top.
    auto* window =
        new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_window = window;
    window->setObjectName(QStringLiteral("StartDialog"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);

    // 2. Shift+Ctrl+F9 closes the windows; the key goes with the splash window.
    auto* hotKey = new SystemHotKey(m_hotKeys, closeKey, window);
    m_hotKey = hotKey;
    connect(hotKey, &SystemHotKey::activated, this, &TStartDialogTarvel::closeWindows);
    // If the system-wide registration fails, a shortcut on the splash window handles the key
    // instead, and it works only while that window is active.
    if (!hotKey->isRegistered()) {
        m_shortcut = new QShortcut(QKeySequence(closeKey), window);
        connect(m_shortcut, &QShortcut::activated, this, &TStartDialogTarvel::closeWindows);
    }

    // 3. The covering window.
    if (m_kryciForm) {
        auto* cover = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        m_cover = cover;
        cover->setObjectName(QStringLiteral("KryciForm"));
        cover->setGeometry(screenRect());
        QPalette pal = cover->palette();
        pal.setColor(QPalette::Window, m_kryciFormBarva);
        cover->setPalette(pal);
        cover->setAutoFillBackground(true);
        // The value is stored back clamped; 255 leaves the cover opaque, while 128 gives an
        // opacity of 128/255 ≈ 0.50.
        m_kryciFormPruhled = clampOpacity(m_kryciFormPruhled);
        if (m_kryciFormPruhled < 255)
            cover->setWindowOpacity(m_kryciFormPruhled / 255.0);
        cover->show();
    }

    // 4., 5. The picture, with an optional one-pixel frame.
    QPixmap picture = m_bitmap;
    // Without a bitmap, a 1×1 white picture keeps the window and image sizes valid.
    if (picture.isNull()) {
        picture = QPixmap(1, 1);
        picture.fill(Qt::white);
    }
    window->setFixedSize(picture.size());
    if (m_ramecek) {
        QPainter p(&picture);
        p.setPen(m_text1Color);
        p.setBrush(Qt::NoBrush);
        // Subtracting one keeps the frame inside the picture: a 400×300 picture gets edges at
        // columns 0 and 399 and rows 0 and 299.
        p.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
    }
    auto* image = new QLabel(window);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(0, 0, picture.width(), picture.height());
    image->setPixmap(picture);

    const auto makeLabel = [window](const QString& name, const QString& text, int size, const QColor& colour,
                                    Qt::Alignment alignment) {
        auto* l = new QLabel(text, window);
        l->setObjectName(name);
        l->setAttribute(Qt::WA_TranslucentBackground);
        QFont f(QStringLiteral("Tahoma"));
        f.setPointSize(size);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
        l->setAlignment(alignment | Qt::AlignVCenter);
        l->adjustSize();
        return l;
    };
    // 6., 7. Title and subtitle; a right-aligned text ends at its x.
    QLabel* title =
        makeLabel(QStringLiteral("Text1Label"), m_text1, m_text1size, m_text1Color, m_text1zarovnani);
    title->move(labelLeft(m_text1x, title->width(), m_text1zarovnani), m_text1y);
    QLabel* subtitle =
        makeLabel(QStringLiteral("Text2Label"), m_text2, m_text2size, m_text2Color, m_text2zarovnani);
    subtitle->move(labelLeft(m_text2x, subtitle->width(), m_text2zarovnani), m_text2y);
    // 8. The credit line with the year and the four-part version.
    if (m_vypisverze) {
        QLabel* credit = makeLabel(QStringLiteral("VerzeLabel"),
                                   QStringLiteral("© %1 Vornix, verze %2")
                                       .arg(QDate::currentDate().year())
                                       .arg(QStringLiteral(VORNIX_VERSION)),
                                   7, m_text2Color, Qt::AlignLeft);
        credit->move(5, 5);
    }
    // 9. The status line, empty until start-up writes to it.
    m_status =
        makeLabel(QStringLiteral("Text3Label"), QString(), m_text3size, m_text2Color, m_text3zarovnani);
    // Called here so that the empty status label already sits at its configured point.
    placeStatus();

    // 10. Centred on the screen and painted at once.
    const QRect screen = screenRect();
    // The window is centred on the screen: on a 1920×1080 screen (centre 959,539), a 400×300
    // window moves to 759,389.
    window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
    window->show();
    // Painted synchronously, so the splash shows even if start-up work keeps the event loop busy
    // right after.
    window->repaint();

    // 11. Closing by itself once the program is idle.
    if (m_autoZmiz) {
        auto* waiter = new TStartThread;
        connect(waiter, &QThread::finished, this, &TStartDialogTarvel::finishAutoClose);
        waiter->start();
    }
}

void TStartDialogTarvel::placeStatus()
{
    QLabel* status = m_status;
    if (!status)
        return;
    // An empty status gets zero width with its normal height, so labelLeft() places it exactly at
    // its x.
    if (status->text().isEmpty())
        status->resize(0, status->sizeHint().height());
    else
        status->adjustSize();
    status->move(labelLeft(m_text3x, status->width(), m_text3zarovnani), m_text3y);
}

void TStartDialogTarvel::SetStatusText(const QString& text)
{
    QLabel* status = m_status;
    if (!status)
        return;
    status->setText(text);
    placeStatus();
    // Repainted at once, so the new text shows while start-up work still holds the loop.
    if (QWidget* window = m_window)
        window->repaint();
}

QLabel* TStartDialogTarvel::label(const QString& objectName) const
{
    const QWidget* window = m_window;
    return window ? window->findChild<QLabel*>(objectName) : nullptr;
}

bool TStartDialogTarvel::hotKeyActive() const
{
    const SystemHotKey* hotKey = m_hotKey;
    return hotKey && hotKey->isRegistered();
}

void TStartDialogTarvel::closeWindows()
{
    if (SystemHotKey* hotKey = m_hotKey)
        hotKey->deactivate();
    // Each member is checked and then cleared, so a repeated call finds nothing more to close.
    if (QWidget* cover = m_cover) {
        cover->close();
        cover->deleteLater();
        m_cover = nullptr;
    }
    if (QWidget* window = m_window) {
        window->close();
        window->deleteLater();
        m_window = nullptr;
    }
}

void TStartDialogTarvel::finishAutoClose()
{
    // OnClose is emitted before the windows go, so its handlers still find them.
    emit OnClose(this);
    closeWindows();
    if (m_freeOnClose)
        deleteLater();
}

void TStartDialogTarvel::Close()
{
    // With AutoZmiz the splash closes itself.
    if (m_autoZmiz)
        return;
    emit OnClose(this);
    closeWindows();
    if (m_freeOnClose) {
        // The splash is detached first, so its parent stops listing it as a child at once rather
        // than when the deferred deletion runs.
        setParent(nullptr);
        deleteLater();
    }
}
