#pragma once
// TPagePlayer: steps through the pages of a temperature TIFF as the capture player
// steps through a recording: play and pause, a speed factor, seeking to a time,
// stepping one page. Each page has a time (microseconds from the first page); playing
// shows, at every moment, the last page that is due. It only decides which page shows
// when: the panel reads and shows the page it asks for.
//
// Threads: the UI thread (a QTimer paces the pages).

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <vector>

class QTimer;

class TPagePlayer : public QObject {
    Q_OBJECT
public:
    explicit TPagePlayer(QObject *parent = nullptr);

    // Opens pages at these times (kept from going back); the first page shows,
    // paused. No pages: closed.
    void Open(std::vector<uint64_t> micros);
    void Close();
    bool IsOpen() const { return !fMicros.empty(); }
    int Count() const { return int(fMicros.size()); }
    // The page on show (from 0); -1 when closed.
    int Page() const { return fPage; }

    void Play();
    void Pause();
    bool IsPlaying() const { return fPlaying; }
    bool AtEnd() const { return IsOpen() && fPage + 1 >= Count(); }
    void SetSpeed(double factor);
    // The next page, paused; false when there is none.
    bool Step();
    // Shows the last page at or before `micros`.
    void Seek(uint64_t micros);

    uint64_t Position() const { return fPage >= 0 ? fMicros[size_t(fPage)] : 0; }
    uint64_t Duration() const { return fMicros.empty() ? 0 : fMicros.back(); }

    // Shows what is due now (the pacing timer calls it; tests may too).
    void Tick();

signals:
    // Page `page` is to show now.
    void PageWanted(int page);
    // The page on show changed.
    void PositionChanged();
    // The last page shows; playing has stopped there.
    void Finished();

private:
    void ShowPage(int page);
    void Stop();

    QTimer *fTimer = nullptr;
    std::vector<uint64_t> fMicros;
    int fPage = -1;
    bool fPlaying = false;
    double fSpeed = 1.0;
    // Pacing: the time of the page on show when playing began, and the clock since.
    uint64_t fBase = 0;
    QElapsedTimer fClock;
};
