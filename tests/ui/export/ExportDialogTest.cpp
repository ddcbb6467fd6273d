// The window's export piece, driven by its object names on the offscreen platform: a
// recording and the frame on screen exported, the path reported; a cancelled export
// leaves no file while the event loop keeps running; a failure says why; texts in
// both languages.

#include "ui/export/ExportDialog.h"

#include "export/ExportRun.h"
#include "pipeline/MLX90640.h"
#include "pipeline/TemperatureTiff.h"
#include "sim/SimRecord.h"
#include "ui/support/TextCatalogue.h"

#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

// A session of the virtual module as a capture file.
QString Record(const QTemporaryDir &dir, const QString &name, int frames) {
    // Noise is turned off. The unit test further down compares exports of one recording value by
    // value.
    TSimOptions o;
    o.noise = 0;
    std::string error;
    const QString path = dir.filePath(name);
    // A failed recording only warns and the path is still returned. The test using it then fails
    // later, when the dialog or the reader cannot open the file.
    if (!RecordSessionToFile(o, frames, path.toStdString(), TRecordFormat::Capture, &error))
        qWarning("%s", error.c_str());
    return path;
}

// A request for such a session with a window's default display settings.
TExportRequest RecordingRequest(const QTemporaryDir &dir, const QString &name, int frames) {
    // A fresh window, from which MakeExportRequest builds a request with the default display
    // settings.
    TMLX90640 window;
    TExportRequest request = MakeExportRequest(window);
    request.RecordingPath = Record(dir, name, frames);
    return request;
}

// The frames of a recording that reach a picture (the first may not: it carries one
// subpage only), replayed as an export replays them.
int PictureFrames(const QString &recording) {
    TRecordingStream stream;
    std::string error;
    // Returns -1 when the recording cannot be read. The callers' frame-count checks then fail
    // instead of passing on a count of zero.
    if (!ReadRecordingStream(recording.toStdString(), stream, &error))
        return -1;
    TFrameReplay replay;
    int frames = 0;
    // Uses a default cut. The callback counts each frame and returns true to keep the replay
    // going. The total is what a CSV export writes after its header line.
    ReplayForExport(stream, replay, TExportCut(), [&](const TExportFrame &, const TReplayFrame &) {
        ++frames;
        return true;
    });
    return frames;
}

// Lists files only, hidden ones included and sorted by name. A leftover hidden partial file would
// therefore break the tests' exact lists.
QStringList Entries(const QTemporaryDir &dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the format by combo index and the target path, both found by object name. Indices used
// here: 0 TIFF, 1 with an .nc file, 2 CSV, 4 GIF animation, out of five in all.
void Choose(TExportDialog &dialog, int format, const QString &file) {
    dialog.findChild<QComboBox *>("cbb_ExportFormat")->setCurrentIndex(format);
    dialog.findChild<QLineEdit *>("edt_ExportFile")->setText(file);
}

}  // namespace

// QTEST_MAIN runs the private slots as test cases in declaration order. The last slot is defined
// further down, next to the helpers it uses.
class ExportDialogTest : public QObject {
    Q_OBJECT
private slots:
    void ARecordingGoesToCsvWithTheWindowsSettingsAndThePathIsReported();
    void TheFrameOnScreenBecomesAOnePageTiffThatOpensAgain();
    void ACancelledExportLeavesNoFileAndTheWindowKeepsRunning();
    void AFailureSaysWhyAndAnEmptyFileBoxStartsNothing();
    void TheRecordingItselfAsTheFileIsRefusedAndStartsNothing();
    void TheEndArrivingWhileAStepIsShownClosesTheProgress();
    void TextsInBothLanguages();
    void TheUnitAndCorrectionInForceGoIntoTheFilesAndTheFilesSaySo();
};

void ExportDialogTest::ARecordingGoesToCsvWithTheWindowsSettingsAndThePathIsReported() {
    // Each slot of the class is one QTest case; the window's settings are changed before
    // MakeExportRequest so that the request carries values that differ from a fresh window's.
    QTemporaryDir dir;
    const QString recording = Record(dir, "s.kvc", 12);
    TMLX90640 window;
    window.SetEmissivity(0.9);
    window.SetMirror_LR(true);
    TExportRequest request = MakeExportRequest(window);
    request.RecordingPath = recording;
    // The second argument picks the language: 1 gives the English texts and 0 the Chinese ones, as
    // TextsInBothLanguages checks.
    TExportDialog dialog(request, 1);
    dialog.show();
    QVERIFY(dialog.findChild<QComboBox *>("cbb_ExportGrid")->isEnabled());  // TIFF, the first format
    Choose(dialog, 2, dir.filePath("out.csv"));
    QVERIFY(!dialog.findChild<QComboBox *>("cbb_ExportGrid")->isEnabled());
    QSignalSpy exported(&dialog, &TExportDialog::Exported);
    // accept() starts the export instead of closing the dialog. The progress dialog exists at
    // once, and the dialog is accepted only when the job finishes.
    dialog.accept();
    QVERIFY(dialog.findChild<QProgressDialog *>("dlg_ExportProgress"));
    // QTRY keeps the event loop running while it waits. The job's signals can therefore be
    // delivered within the 20 s allowed.
    QTRY_COMPARE_WITH_TIMEOUT(exported.count(), 1, 20000);
    // The path is reported in absolute form, whatever form the file box held.
    QCOMPARE(exported.at(0).at(0).toString(), QFileInfo(dir.filePath("out.csv")).absoluteFilePath());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    std::ifstream in(dir.filePath("out.csv").toStdString());
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    // With 12 recorded frames, at least 11 reach a picture. The CSV has one header line plus one
    // line per such frame.
    QVERIFY(PictureFrames(recording) >= 11);
    QCOMPARE(lines, 1 + PictureFrames(recording));
    // Only the export and its recording are present, so no temporary or partial file is left
    // behind.
    QCOMPARE(Entries(dir), QStringList({"out.csv", "s.kvc"}));
}

void ExportDialogTest::TheFrameOnScreenBecomesAOnePageTiffThatOpensAgain() {
    QTemporaryDir dir;
    TMLX90640 window;
    // A 24 by 32 grid at 21.5 °C with one distinct cell, so that a transposed or shifted read-back
    // would not compare equal.
    TTemperatureRows rows(24, std::vector<double>(32, 21.5));
    rows[5][9] = 33.25;
    window.LoadDatasFromTemperatures(rows, "test");
    TExportRequest request = MakeExportRequest(window);
    // The request holds a frame and no recording path, so the single published frame is exported.
    request.Frame = window.GetPublished();
    TExportDialog dialog(request, 1);
    // A single frame has nothing to play back, and the speed choice is disabled.
    QVERIFY(!dialog.findChild<QComboBox *>("cbb_ExportSpeed")->isEnabled());
    Choose(dialog, 0, dir.filePath("still.tif"));
    QSignalSpy exported(&dialog, &TExportDialog::Exported);
    dialog.accept();
    QTRY_COMPARE_WITH_TIMEOUT(exported.count(), 1, 10000);
    const TTemperatureRows back = LoadTemperatureTiff(dir.filePath("still.tif").toStdString());
    // Exact equality holds because 21.5 and 33.25 are exactly representable in binary floating
    // point.
    QCOMPARE(back, rows);
}

void ExportDialogTest::ACancelledExportLeavesNoFileAndTheWindowKeepsRunning() {
    QTemporaryDir dir;
    // 400 frames, with the slow picture grid chosen below, so that the export is still running
    // when cancel is clicked.
    const TExportRequest request = RecordingRequest(dir, "long.kvc", 400);
    TExportDialog dialog(request, 1);
    dialog.show();
    Choose(dialog, 0, dir.filePath("long.tif"));
    dialog.findChild<QComboBox *>("cbb_ExportGrid")->setCurrentIndex(1);  // the picture: slow
    int ticks = 0;
    QTimer window_tick;
    connect(&window_tick, &QTimer::timeout, [&] { ++ticks; });
    // A 10 ms timer stands in for the window's own timer. Its ticks grow only if the UI thread's
    // event loop runs during the export.
    window_tick.start(10);
    QSignalSpy notExported(&dialog, &TExportDialog::NotExported);
    dialog.accept();
    // Job() is non-null once accept() has started an export.
    QVERIFY(dialog.Job());
    // Spying on the job's Progress lets the test wait until at least three frames have been
    // reported before it cancels.
    QSignalSpy frames(dialog.Job(), &TExportJob::Progress);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 20000);
    QVERIFY(ticks > 0);  // the UI thread ran while frames were written
    auto *progressDialog = dialog.findChild<QProgressDialog *>("dlg_ExportProgress");
    QVERIFY(progressDialog);
    // QTRY is used because the maximum (the recording's 400 frames) may be set only when the job
    // first reports.
    QTRY_COMPARE(progressDialog->maximum(), 400);
    // The button found is the progress dialog's own cancel button.
    auto *cancel = progressDialog->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), Tr(TText::ExportCancel, 1));
    cancel->click();
    QTRY_COMPARE_WITH_TIMEOUT(notExported.count(), 1, 10000);
    QCOMPARE(notExported.at(0).at(0).toString(), Tr(TText::ExportCancelled, 1));
    // Fewer than 400 progress reports arrived, so the cancel stopped the work before the end.
    QVERIFY(frames.count() < 400);
    // The partly written TIFF is gone; only the recording remains.
    QCOMPARE(Entries(dir), QStringList({"long.kvc"}));
    QVERIFY(dialog.isVisible());  // the user may choose again
}

void ExportDialogTest::AFailureSaysWhyAndAnEmptyFileBoxStartsNothing() {
    QTemporaryDir dir;
    const TExportRequest request = RecordingRequest(dir, "s.kvc", 4);
    TExportDialog dialog(request, 1);
    // With an empty file box, accept() starts no job and only writes the message label.
    Choose(dialog, 1, QString());
    dialog.accept();
    QVERIFY(!dialog.Job());
    QCOMPARE(dialog.findChild<QLabel *>("lbl_ExportMessage")->text(), Tr(TText::ExportNoFile, 1));

    // The directory does not exist, so the output file cannot be created.
    const QString nowhere = dir.filePath("missing/out.nc");
    Choose(dialog, 1, nowhere);
    QSignalSpy notExported(&dialog, &TExportDialog::NotExported);
    dialog.accept();
    QTRY_COMPARE_WITH_TIMEOUT(notExported.count(), 1, 10000);
    const QString message = notExported.at(0).at(0).toString();
    // The message must begin with the fixed prefix and name the path. When the check fails, the
    // message is printed.
    QVERIFY2(message.startsWith("Export failed: ") && message.contains(nowhere), qPrintable(message));
    QCOMPARE(dialog.findChild<QLabel *>("lbl_ExportMessage")->text(), message);
    // A failed export leaves no file behind.
    QCOMPARE(Entries(dir), QStringList({"s.kvc"}));
}

void ExportDialogTest::TheRecordingItselfAsTheFileIsRefusedAndStartsNothing() {
    QTemporaryDir dir;
    const TExportRequest request = RecordingRequest(dir, "s.kvc", 4);
    // The symbolic link's target is relative, so it resolves against the link's own directory to
    // the recording.
    QVERIFY(QFile::link("s.kvc", dir.filePath("link.csv")));
    // POSIX link() makes a hard link, a second name for the same file that no comparison of
    // spellings would catch.
    QVERIFY(::link(dir.filePath("s.kvc").toLocal8Bit().constData(),
                   dir.filePath("hard.csv").toLocal8Bit().constData()) == 0);
    // The file names and the recording's bytes are captured first. Later checks can then show that
    // nothing was created, removed or overwritten.
    const QStringList before = Entries(dir);
    const std::string original = [&] {
        std::ifstream in(dir.filePath("s.kvc").toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    TExportDialog dialog(request, 1);
    QSignalSpy notExported(&dialog, &TExportDialog::NotExported);
    // By its name, spelled another way, and through a symbolic and a hard link; in
    // every format.
    for (const QString &name :
         {dir.filePath("s.kvc"), dir.path() + "/./s.kvc", dir.filePath("link.csv"), dir.filePath("hard.csv")})
        for (int format = 0; format < 5; ++format) {
            Choose(dialog, format, name);
            // The label is cleared each round, so the check below sees this attempt's message and
            // not a previous one.
            dialog.findChild<QLabel *>("lbl_ExportMessage")->clear();
            dialog.accept();
            // Every one of the 4 names times 5 formats must be refused before a job starts. The
            // name is printed on failure.
            QVERIFY2(!dialog.Job(), qPrintable(name));
            QCOMPARE(dialog.findChild<QLabel *>("lbl_ExportMessage")->text(),
                     Tr(TText::ExportOverRecording, 1));
        }
    // A refusal only sets the label text; NotExported is never emitted.
    QCOMPARE(notExported.count(), 0);
    QCOMPARE(Entries(dir), before);
    std::ifstream in(dir.filePath("s.kvc").toStdString(), std::ios::binary);
    QVERIFY(std::string(std::istreambuf_iterator<char>(in), {}) == original);
}

void ExportDialogTest::TheEndArrivingWhileAStepIsShownClosesTheProgress() {
    QTemporaryDir dir;
    const TExportRequest request = RecordingRequest(dir, "long.kvc", 400);
    TExportDialog dialog(request, 1);
    dialog.show();
    Choose(dialog, 0, dir.filePath("long.tif"));
    dialog.findChild<QComboBox *>("cbb_ExportGrid")->setCurrentIndex(1);  // the picture: slow
    QSignalSpy notExported(&dialog, &TExportDialog::NotExported);
    dialog.accept();
    TExportJob *job = dialog.Job();
    QVERIFY(job);
    // The QPointer turns null when the progress dialog is deleted. Later checks can then see it
    // gone without touching a freed object.
    QPointer<QProgressDialog> progress = dialog.findChild<QProgressDialog *>("dlg_ExportProgress");
    QVERIFY(progress);
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && progress->value() > 0, 10000);  // a step shown
    // The job's end is already queued when a step is shown, as when the worker's last
    // reports come in a burst.
    bool showing = false;
    bool goneWhileShowing = false;
    // Records whether the progress dialog is destroyed while the injected step is running.
    connect(progress, &QObject::destroyed, [&] { goneWhileShowing = goneWhileShowing || showing; });
    bool endedWhileShowing = false;
    // Records whether the end is handled while the injected step is running.
    connect(&dialog, &TExportDialog::NotExported, [&] { endedWhileShowing = endedWhileShowing || showing; });
    // Cancels the job, so the end that follows is the cancelled one checked below.
    job->Cancel();
    int shownStep = -1;
    // On the next turn of the event loop, Cancelled is queued first and then a step is emitted
    // directly. This recreates an end already waiting behind a step.
    QTimer::singleShot(0, job, [&, job] {
        QMetaObject::invokeMethod(
            job, [job] { emit job->Cancelled(); }, Qt::QueuedConnection);
        showing = true;
        emit job->Progress(399, 400);
        showing = false;
        // The shown value is read only if the dialog survived the step.
        if (progress)
            shownStep = progress->value();
    });
    QTRY_VERIFY_WITH_TIMEOUT(notExported.count() >= 1, 10000);
    // The end is handled after the step, not inside it: the step's own call still
    // uses the dialog the end closes and deletes.
    QVERIFY(!endedWhileShowing);
    QVERIFY(!goneWhileShowing);
    // Step 399 of 400 reached the progress dialog before the end closed it.
    QCOMPARE(shownStep, 399);
    QCOMPARE(notExported.at(0).at(0).toString(), Tr(TText::ExportCancelled, 1));
    // QTRY is needed because the deletion happens on a later turn of the event loop.
    QTRY_VERIFY(!progress);  // closed and gone
    QVERIFY(dialog.isVisible());
    // The partial file may disappear only once the worker has stopped, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(Entries(dir), QStringList({"long.kvc"}), 10000);
}

void ExportDialogTest::TextsInBothLanguages() {
    TMLX90640 window;
    TExportRequest request = MakeExportRequest(window);
    // The label shows only the file name; the directory part is dropped.
    request.RecordingPath = "/tmp/MLX_REC_1.kvc";
    TExportDialog chinese(request, 0);
    QCOMPARE(chinese.windowTitle(), QStringLiteral("导出"));
    QCOMPARE(chinese.findChild<QLabel *>("lbl_ExportWhat")->text(), QStringLiteral("导出：MLX_REC_1.kvc"));
    QCOMPARE(chinese.findChild<QComboBox *>("cbb_ExportFormat")->itemText(4), QStringLiteral("GIF 动画"));
    TExportDialog english(request, 1);
    QCOMPARE(english.windowTitle(), QStringLiteral("Export"));
    QCOMPARE(english.findChild<QComboBox *>("cbb_ExportFormat")->count(), 5);
    // Index 3 of the speed combo is ×8.
    QCOMPARE(english.findChild<QComboBox *>("cbb_ExportSpeed")->itemText(3), QStringLiteral("×8"));
    QCOMPARE(Tr(TText::ExportButton, 1), QStringLiteral("Export…"));
}

// QTEST_MAIN generates main(). The .moc include supplies the meta-object code for the Q_OBJECT
// class defined in this .cpp.
QTEST_MAIN(ExportDialogTest)
#include "ExportDialogTest.moc"

namespace {

// Runs the dialog's export of `request` to `file` in `format`; true when it finished.
bool ExportTo(TExportRequest request, int format, const QString &file) {
    // The dialog is local and destroyed on return, so only whether the export finished is
    // reported.
    TExportDialog dialog(std::move(request), 1);
    Choose(dialog, format, file);
    QSignalSpy exported(&dialog, &TExportDialog::Exported);
    dialog.accept();
    // wait() returns false if the signal fired before it began waiting, for example inside
    // accept(). The count check covers that case.
    return exported.wait(20000) || exported.count() == 1;
}

// A CSV export: its header's fields and each line's numbers.
std::pair<std::vector<std::string>, std::vector<std::vector<double>>> ReadCsv(const QString &file) {
    // The first line is split on commas into header fields and each later line into doubles.
    // std::stod throws on a non-numeric field, and the test then fails.
    std::ifstream in(file.toStdString());
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;
    std::string line;
    if (std::getline(in, line)) {
        std::stringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');)
            header.push_back(f);
    }
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');)
            row.push_back(std::stod(f));
        rows.push_back(row);
    }
    return {header, rows};
}

}  // namespace

void ExportDialogTest::TheUnitAndCorrectionInForceGoIntoTheFilesAndTheFilesSaySo() {
    QTemporaryDir dir;
    const QString recording = Record(dir, "u.kvc", 10);
    TMLX90640 window;
    TExportRequest celsius = MakeExportRequest(window);
    celsius.RecordingPath = recording;
    // Format 2 is CSV. The same recording is exported three times, so the lines correspond one to
    // one.
    QVERIFY(ExportTo(celsius, 2, dir.filePath("c.csv")));
    TExportRequest fahrenheit = MakeExportRequest(window, TTempUnit::Fahrenheit);
    fahrenheit.RecordingPath = recording;
    QVERIFY(ExportTo(fahrenheit, 2, dir.filePath("f.csv")));
    // Corrected (gain 1.02, offset -0.5 °C) and in kelvin.
    const TTempCorrection correction{-0.5, 1.02};
    // TTempCorrection is initialised offset first, then gain.
    TExportRequest kelvin = MakeExportRequest(window, TTempUnit::Kelvin, correction);
    kelvin.RecordingPath = recording;
    QVERIFY(ExportTo(kelvin, 2, dir.filePath("k.csv")));

    const auto [ch, c] = ReadCsv(dir.filePath("c.csv"));
    const auto [fh, f] = ReadCsv(dir.filePath("f.csv"));
    const auto [kh, k] = ReadCsv(dir.filePath("k.csv"));
    // Field 2 is the first pixel. Field 1 identifies the frame and is compared across files below.
    QCOMPARE(ch.at(2), std::string("t_0_0"));
    QCOMPARE(fh.at(2), std::string("t_0_0_degF"));  // the file says its unit
    QCOMPARE(kh.at(2), std::string("t_0_0_K"));
    // Two leading fields plus 32 × 24 = 768 pixel columns.
    QCOMPARE(ch.size(), size_t(2 + 768));
    QVERIFY(c.size() >= 9);
    QCOMPARE(f.size(), c.size());
    QCOMPARE(k.size(), c.size());
    // Read back, °F is the °C export converted, value by value; K with the correction.
    for (size_t line = 0; line < c.size(); ++line) {
        QCOMPARE(f[line].size(), c[line].size());
        QCOMPARE(f[line][1], c[line][1]);  // the same frames
        for (size_t i = 2; i < c[line].size(); ++i) {
            // For example, 20 °C gives 20 × 1.8 + 32 = 68 °F; the tolerance is 1e-9.
            QVERIFY2(std::abs(f[line][i] - (c[line][i] * 1.8 + 32.0)) < 1e-9,
                     qPrintable(QStringLiteral("line %1 value %2: %3 °F for %4 °C")
                                    .arg(line)
                                    .arg(i)
                                    .arg(f[line][i])
                                    .arg(c[line][i])));
            // Kelvin is the corrected Celsius value plus 273.15. Fahrenheit, by contrast, was
            // exported without a correction.
            QVERIFY(std::abs(k[line][i] - (correction.Apply(c[line][i]) + 273.15)) < 1e-9);
        }
    }

    // The frame on screen as a TIFF in °F: its values and its description's unit and
    // correction; the limits in its display settings in °F too.
    TTemperatureRows rows(24, std::vector<double>(32, 20.0));
    rows[3][4] = 37.5;
    window.LoadDatasFromTemperatures(rows, "test");
    // With offset +1 and gain 1, 37.5 °C becomes 38.5 °C, which is 101.3 °F. The 20 °C background
    // becomes 21 °C, which is 69.8 °F.
    TExportRequest still = MakeExportRequest(window, TTempUnit::Fahrenheit, {1.0, 1.0});
    still.Frame = window.GetPublished();
    QVERIFY(ExportTo(still, 0, dir.filePath("f.tif")));
    const TTemperatureRows back = LoadTemperatureTiff(dir.filePath("f.tif").toStdString());
    // Compared at float precision, the precision at which the TIFF values are checked.
    QCOMPARE(float(back[3][4]), float((37.5 + 1.0) * 1.8 + 32.0));
    QCOMPARE(float(back[0][0]), float(21.0 * 1.8 + 32.0));
    TTemperatureTiffPages pages(dir.filePath("f.tif").toStdString());
    const QJsonObject description =
        QJsonDocument::fromJson(QByteArray::fromStdString(pages.Description(0))).object();
    QCOMPARE(description.value("unit").toString(), QStringLiteral("degree_Fahrenheit"));
    const QJsonObject display = description.value("display").toObject();
    QCOMPARE(display.value("unit").toString(), QStringLiteral("F"));
    QCOMPARE(display.value("correction_offset").toDouble(), 1.0);
    // The upper limit is corrected first and then converted, like the pixel values.
    QCOMPARE(display.value("upper_limit").toDouble(),
             (window.GetTemperature_UpperLimit() + 1.0) * 1.8 + 32.0);
}
