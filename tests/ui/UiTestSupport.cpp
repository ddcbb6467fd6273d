/*
 * Implements the widget-test helpers. They swap the program-wide error reporter for one that
 * collects or logs messages, keep a default locale in place for a scope, and type or pick into Qt
 * controls through real key events and signals. They also build, show and freeze the main window,
 * push rate counts and saved-photo reports into its session, and read back what a picture control
 * shows at one pixel per picture pixel. The reporter is one global slot set through
 * SetErrorReporter, so the last call made wins.
 */
#include "ui/UiTestSupport.h"

#include "ui/WindowUnderTest.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/PictureBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

// The lambda holds its own shared_ptr to the list, so the list stays alive while the installed
// reporter still refers to it.
TCapturedErrors::TCapturedErrors() : fMessages(std::make_shared<QStringList>()) {
    auto messages = fMessages;
    SetErrorReporter([messages](QWidget *, const QString &message) { messages->append(message); });
}

// This puts logging back, not whatever reporter was in place before construction, so a nested
// TCapturedErrors also ends with logging.
TCapturedErrors::~TCapturedErrors() {
    ReportErrorsWithoutDialogs();
}

void ReportErrorsWithoutDialogs() {
    // A modal dialog would wait for a click no test gives: the test would hang until
    // its time limit instead of failing at its next check.
    SetErrorReporter([](QWidget *, const QString &message) {
        qWarning("the program reported an error: %s", qPrintable(message));
    });
}

// fPrevious is copied from QLocale() before setDefault runs, so it is the default that was in
// force when the object was made.
TScopedLocale::TScopedLocale(const QLocale &locale) : fPrevious(QLocale()) {
    QLocale::setDefault(locale);
}

TScopedLocale::~TScopedLocale() {
    QLocale::setDefault(fPrevious);
}

void PickItem(QComboBox *box, int index) {
    // setCurrentIndex alone never emits activated, which Qt sends only on a user's pick, so it is
    // emitted here to run the slots a real pick would run.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void TypeInto(QComboBox *box, const QString &text) {
    // This needs an editable box, because lineEdit() is null otherwise.
    QLineEdit *edit = box->lineEdit();
    edit->selectAll();
    // The old text is cleared with a key event rather than clear(), so validators and edit
    // handlers see a user's change.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void TypeInto(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

std::unique_ptr<TWindowUnderTest> MakeShownForm() {
    auto form = std::make_unique<TWindowUnderTest>();
    form->Form().show();
    // Handles the pending show and resize events before the caller starts checking.
    QTest::qWait(0);
    return form;
}

std::unique_ptr<TWindowUnderTest> MakeStillForm() {
    auto form = MakeShownForm();
    form->Timer1->stop();
    form->Timer2->stop();
    // showNormal undoes any maximised state, so the geometry set next takes effect; qWait(20) lets
    // the resulting resize be handled.
    form->Form().showNormal();
    form->Form().setGeometry(0, 0, 1500, 760);
    QTest::qWait(20);
    return form;
}

QWidget *OpenAnalysisWindow(TWindowUnderTest &w) {
    QTest::mouseClick(ChildNamed<QPushButton>(&w.Form(), "btn_Analysis"), Qt::LeftButton);
    return w.Form().AnalysisWindow();
}

void CountRates(TWindowUnderTest &w, int received, int computed, int pictures) {
    TFrameIntake &intake = w.Session().Intake();
    const uint8_t unknown[] = {'M', 'L', 'X', 0, 'X', 'Y', 'Z', 0};
    for (int i = 0; i < received; ++i) {
        intake.Comm1ReceiveData(unknown, uint16_t(sizeof unknown));
        // Waiting after each frame makes every one counted before the next is fed.
        intake.WaitIdle();
    }
    // Decoded frames are added to the counter directly, with no decoding done.
    intake.Core().dataCalcRate.fetch_add(computed);
    for (int i = 0; i < pictures; ++i)
        w.Form().UpdatePicture(false);
}

void ReportSavedPhotos(TWindowUnderTest &w, int count) {
    w.Session().Intake().Core().Status.Change([count](TLinkStatus &s) {
        // Keeps the other fields of an existing block and starts from a default block when there
        // is none.
        TSysParsBlock b = s.Block.value_or(TSysParsBlock{});
        b.SavedPhotoNum = uint16_t(count);
        s.Block = b;
        s.BlockSource = TBlockSource::FrameBlock;
    });
}

QString WriteTempFile(const QString &name, const QByteArray &contents) {
    // One static folder serves the whole process, so a second call with the same name overwrites
    // the first file (Truncate). An empty path comes back when the file cannot be opened.
    static QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(contents);
    return path;
}

QImage ShownAtPictureScale(const TPictureBox &box) {
    const QImage shown = box.Shown();
    const QImage &picture = box.Picture();
    // Equal sizes mean no resampling took place, and the shown image already is one pixel per
    // picture pixel.
    if (shown.size() == picture.size())
        return shown;
    // The picture alone as Shown() lays it under the layer: where the shown pixel
    // differs from it, something was drawn over the picture.
    QImage under(shown.size(), QImage::Format_RGB32);
    under.setDevicePixelRatio(shown.devicePixelRatio());
    {
        QPainter p(&under);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), under.deviceIndependentSize()), picture);
    }
    const QImage top = shown.convertToFormat(QImage::Format_RGB32);
    QImage sampled = picture.convertToFormat(QImage::Format_RGB32);
    sampled.setDevicePixelRatio(1.0);
    for (int y = 0; y < sampled.height(); ++y) {
        // Samples the centre of each picture pixel's cell in the shown image. For example, with a
        // picture 512 wide shown at 1024, x = 10 gives sx = int(10.5 * 1024 / 512) = 21. The min
        // keeps rounding inside the image.
        const int sy = std::min(int((y + 0.5) * top.height() / sampled.height()), top.height() - 1);
        for (int x = 0; x < sampled.width(); ++x) {
            const int sx = std::min(int((x + 0.5) * top.width() / sampled.width()), top.width() - 1);
            // A pixel that differs from the smoothed bare picture was drawn over it, so only such
            // pixels replace the picture's own.
            if (top.pixel(sx, sy) != under.pixel(sx, sy))
                sampled.setPixel(x, y, top.pixel(sx, sy));
        }
    }
    return sampled;
}

QImage AtLogicalSize(const QImage &image) {
    if (image.isNull() || image.devicePixelRatio() == 1.0)
        return image;
    QImage sampled =
        image.scaled(image.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    sampled.setDevicePixelRatio(1.0);
    return sampled;
}
