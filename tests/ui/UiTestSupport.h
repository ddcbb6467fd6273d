#pragma once
// Helpers of the widget tests: user-like input, captured error dialogs, a shown
// main window and a temporary default locale.

#include <QEvent>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QImage;
class TPictureBox;
class QLineEdit;
class TWindowUnderTest;

// Collects the messages the program-wide error handler would show, while alive.
class TCapturedErrors {
public:
    TCapturedErrors();
    ~TCapturedErrors();
    const QStringList &Messages() const { return *fMessages; }
    void Clear() { fMessages->clear(); }

private:
    std::shared_ptr<QStringList> fMessages;
};

// Errors the program reports go to the test's log instead of a modal dialog (which
// nothing in a test would close). The window under test and TCapturedErrors, when it
// ends, leave this in place.
void ReportErrorsWithoutDialogs();

// Counts the events of one type that the objects it watches receive.
class TEventCounter : public QObject {
public:
    explicit TEventCounter(QEvent::Type type) : fType(type) {}
    void Watch(QObject *watched) { watched->installEventFilter(this); }
    int Count() const { return fCount; }
    bool eventFilter(QObject *, QEvent *event) override {
        fCount += event->type() == fType;
        return false;
    }

private:
    QEvent::Type fType;
    int fCount = 0;
};

// Makes `locale` the default locale while alive.
class TScopedLocale {
public:
    explicit TScopedLocale(const QLocale &locale);
    ~TScopedLocale();

private:
    QLocale fPrevious;
};

// The user picks item `index` from the list (as a click in the drop-down would).
void PickItem(QComboBox *box, int index);
// The user replaces the list's text by typing `text`, key by key.
void TypeInto(QComboBox *box, const QString &text);
// The user replaces the edit's text by typing `text`, key by key (the edit's
// validator applies).
void TypeInto(QLineEdit *edit, const QString &text);

// A main window (with its image object and session) after its first display
// (FormCreate and the first FormResize done).
std::unique_ptr<TWindowUnderTest> MakeShownForm();
// The same with its timers stopped (a test runs the ticks itself), shown normal at
// 1500 x 760.
std::unique_ptr<TWindowUnderTest> MakeStillForm();
// Clicks btn_Analysis; the analysis window it opened.
QWidget *OpenAnalysisWindow(TWindowUnderTest &w);
// The child of `parent` named `name`; the test ends at once when there is none.
template <class W>
W *ChildNamed(QObject *parent, const char *name) {
    W *child = parent ? parent->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    if (!child)
        qFatal("no control %s", name);
    return child;
}

// Makes the window's rate counts of the current second what a running link would
// have counted: `received` frames handed to decoding (frames of an unknown type fed
// through the intake), `computed` frames decoded, `pictures` pictures shown.
void CountRates(TWindowUnderTest &w, int received, int computed, int pictures);

// The module reports `count` saved photos (in the block of its next frame).
void ReportSavedPhotos(TWindowUnderTest &w, int count);

// Writes `contents` to a new file in a temporary folder and returns its path.
QString WriteTempFile(const QString &name, const QByteArray &contents);

// What a picture control shows (its picture with the markers over it), one pixel per
// picture pixel: on a scaled screen the layer drawn at the screen's resolution is
// sampled back to the picture's pixels; where nothing is drawn over the picture, its
// own pixel (not the smoothed one the screen shows), so a comparison with the bare
// picture tells only what was drawn over it.
QImage ShownAtPictureScale(const TPictureBox &box);

// An image made at a screen's resolution (a widget's grab(), the legend bar; a device
// pixel ratio above 1) sampled back to one pixel per device-independent pixel, so it
// can be read at control coordinates; an image at a ratio of 1 as it is.
QImage AtLogicalSize(const QImage &image);
