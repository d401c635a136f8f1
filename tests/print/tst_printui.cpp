/*
 * Tests the print UI through a PrintFixture that supplies a till and a receipt. tiskuct renders a
 * Report into an output chosen by PrintMode and session state: a ReportPreview pane, a direct
 * QPrinter, or a RecordingOutput. The tests drive real widgets with QTest mouse events. A polling
 * QTimer finds modal windows and closes them, so a window opened during a click cannot leave the
 * test waiting. Direct printing writes a PDF that the external pdftotext tool reads back, so that
 * tool must be installed.
 */
#include "print/receiptprint.h"
#include "print/ui/designer.h"
#include "print/ui/previewwindow.h"
#include "print/ui/printing.h"
#include "print/ui/receiptprinting.h"
#include "print/ui/reportpreview.h"
#include "printfixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTimer>
#include <QtTest>

class TestPrintUi : public QObject
{
    Q_OBJECT
  private slots:
    void paneShowsPagesAtZoomAndEmitsClicked();
    void oneClickOpensOnePreviewWindow();
    void directPrintNeverOpensDialog();
    void windowPreviewExportsPdf();
    void designerPreviewsAndSaves();
};

void TestPrintUi::paneShowsPagesAtZoomAndEmitsClicked()
{
    PrintFixture f;
    f.receipt("240001");
    ReportPreview pane;
    pane.setObjectName("frxPreview1");
    pane.resize(334, 492);
    pane.show();
    Report r;
    WidgetReportOutput out(&pane, nullptr);
    QSignalSpy clicked(&pane, &ReportPreview::clicked);
    // The first call uses the fixture's default settings. The pane gets one page at zoom 1.0, and
    // its canvas is at least as wide as the page in pixels. The width is floored so a fractional
    // page size still passes.
    QVERIFY(tiskuct(*f.till, r, PrintMode::PanePreview, out).done);
    QCOMPARE(pane.pages().size(), 1);
    QCOMPARE(pane.zoom(), 1.0);
    const QSizeF px = Report::pageSizePx(pane.pages().first());
    QVERIFY(pane.widget()->width() >= qFloor(px.width()));
    // A left click at (20, 20) in the viewport must emit clicked exactly once.
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(clicked.count(), 1);

    // The same Report and output are reused, so the changed setting takes effect on the next call.
    // That call must lay out a page the pane shows at 0.38.
    f.settings({{"uctenkova", "N"}});
    QVERIFY(tiskuct(*f.till, r, PrintMode::PanePreview, out).done);
    QCOMPARE(pane.zoom(), 0.38);
    QVERIFY(pane.widget()->width() <= 334); // an A4 page fits the pane's width at 38 %
}

// A person clicks once on the receipt in the pane (on the page itself, or beside it): the
// preview window opens once.
void TestPrintUi::oneClickOpensOnePreviewWindow()
{
    PrintFixture f;
    f.receipt("240001");
    QWidget window;
    window.resize(600, 600);
    // The pane sits inside a shown, exposed window so that mouse events reach real widgets.
    auto* pane = new ReportPreview(&window);
    pane->setObjectName("frxPreview1");
    pane->resize(334, 492);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // ReceiptPrinting connects the pane's click to opening a PreviewWindow. The opened counter
    // below is the only evidence of that.
    ReceiptPrinting printing(*f.till, pane, &window);
    QVERIFY(printing.print(PrintMode::PanePreview).done);
    QCOMPARE(pane->pages().size(), 1);
    QSignalSpy clicked(pane, &ReportPreview::clicked);

    int opened = 0;
    QTimer watch;
    // Every 10 ms the timer looks for a visible PreviewWindow that is the active modal widget. It
    // counts the window and rejects it, which returns control to the click that opened it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* w = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
        if (w && w->isVisible()) {
            ++opened;
            w->reject();
        }
    });
    watch.start(10);
    // On the page (the widget under the mouse there is the pane's canvas).
    QWidget* page = pane->widget();
    // mouseClick returns only after the watch has closed the window, so opened can be checked
    // right away.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(opened, 1);
    // Beside the page, on the pane's background.
    pane->setZoom(0.2);
    const QPoint beside(pane->viewport()->width() - 3, pane->viewport()->height() - 3);
    QVERIFY(!page->geometry().contains(beside));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, beside);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(opened, 2);
    // The right button opens nothing.
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(clicked.count(), 2);
    // After the watch stops, the count must still be 2, so no late window was opened.
    watch.stop();
    QCOMPARE(opened, 2);
}

void TestPrintUi::directPrintNeverOpensDialog()
{
    PrintFixture f;
    f.receipt("240001");
    Report r;
    // The output has no pane and no parent, so it can only print.
    WidgetReportOutput out(nullptr, nullptr);
    const QString pdf = f.folder.file("direct.pdf");
    // The printer is sent to a PDF file so the test can read back what was printed.
    out.configureDirectPrinter = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
    };
    bool dialogSeen = false;
    QTimer watch;
    // Any modal widget seen during the call counts as a dialog. It is closed so the call cannot
    // hang.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            dialogSeen = true;
            w->close();
        }
    });
    watch.start(20);
    QVERIFY(tiskuct(*f.till, r, PrintMode::DirectPrint, out).done);
    watch.stop();
    QVERIFY(!dialogSeen);
    QProcess p;
    // With "-" as the output, pdftotext writes to stdout. UTF-8 keeps the accented letters
    // comparable.
    p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // On failure, QVERIFY2 shows the whole extracted text.
    QVERIFY2(text.contains("Účtenka 240001"), qPrintable(text));
    QVERIFY(text.contains("FIK:b3a09b52"));
}

void TestPrintUi::windowPreviewExportsPdf()
{
    PrintFixture f;
    f.settings({{"uctenkova", "N"}});
    f.receipt("240001");
    Report r;
    RecordingOutput rec;
    // RecordingOutput takes the prepared report without a widget, so r.pages() holds laid-out
    // pages for the window.
    tiskuct(*f.till, r, PrintMode::PanePreview, rec);
    // The window is built from the prepared pages, an empty title and zoom 1.0. The next line
    // checks that the zoom reached its preview.
    PreviewWindow w(r.pages(), QString(), 1.0);
    QCOMPARE(w.preview()->zoom(), 1.0);
    QVERIFY(w.findChild<QWidget*>("PrintB"));
    const QString pdf = f.folder.file("okno.pdf");
    // exportTo returns true and writes a file that starts with the PDF signature. For a path in a
    // missing directory it returns false.
    QVERIFY(w.exportTo(pdf));
    QVERIFY(fileBytes(pdf).startsWith("%PDF"));
    QVERIFY(!w.exportTo("/nonexistent-dir/x.pdf"));
}

void TestPrintUi::designerPreviewsAndSaves()
{
    PrintFixture f;
    // With this session flag set, tiskuct calls only the output's design step, as rec.calls shows.
    f.till->session.rezim_navrhu = true;
    f.receipt("240001");
    Report r;
    RecordingOutput rec;
    tiskuct(*f.till, r, PrintMode::PanePreview, rec);
    QCOMPARE(rec.calls, QStringList{"design"});
    // The dialog edits r's template source and shows a one-page preview of it.
    DesignerDialog d(r);
    QVERIFY(d.editor()->toPlainText().contains("#band data frxDBDataset1"));
    QCOMPARE(d.preview()->pages().size(), 1);
    // The fiscal line the program set survives edits of the source.
    QVERIFY(pagesText(r).contains("FIK:b3a09b52"));
    // The label is replaced in the editor text. refresh() then prepares r again, so pagesText(r)
    // shows the edit.
    d.editor()->setPlainText(d.editor()->toPlainText().replace("Přijato od:", "Zaplatil:"));
    d.refresh();
    QVERIFY(pagesText(r).contains("Zaplatil: Jan Novák"));
    QVERIFY(pagesText(r).contains("FIK:b3a09b52"));
    // save() writes the edited source to uctenka.vxr in the fixture folder.
    QVERIFY(d.save());
    QVERIFY(QString::fromUtf8(fileBytes(f.folder.file("uctenka.vxr"))).contains("Zaplatil:"));
}

QTEST_MAIN(TestPrintUi)
#include "tst_printui.moc"
