#pragma once
// TCapturePlayer: plays a recording (a capture file, or a raw byte stream as
// korvale-sim --record --raw writes it) into the program as if a module sent it:
// each chunk goes to `feed` (the frame intake) at the pace it was recorded, times a
// speed factor. A raw stream has no times: it is cut into frames, one per frame
// period of the module's rate (from the first parameter block it holds, else 8 Hz).
//
// Seeking restarts the receiver (`restart`: nothing half-received is kept) and
// plays from the last chunk at or before the time asked, after the calibration and
// parameter frames the recording sent before that point, so the picture there is
// computed as it was when recorded. A damaged or cut file plays up to the damage;
// DamageText says where.
//
// Threads: the UI thread (a QTimer paces the chunks).

#include "protocol/CaptureFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

class TCapturePlayer : public QObject {
    Q_OBJECT
public:
    // Hands received bytes to the receiver.
    using TFeed = std::function<void(const uint8_t *data, size_t len)>;
    // Makes the receiver drop whatever it holds of frames under way.
    using TRestart = std::function<void()>;

    TCapturePlayer(TFeed feed, TRestart restart, QObject *parent = nullptr);
    ~TCapturePlayer() override;

    struct TRecording;
    // Reads and indexes a recording without touching the one open now, so a file that
    // is no recording changes nothing. Nullptr with what is wrong with the file when
    // it is missing, cannot be read (no permission, a read error, a folder), is empty,
    // ends inside a capture's header, or holds no frame of the module at all (not a
    // recording).
    static std::unique_ptr<TRecording> Prepare(const QString &path, QString *error);
    // Closes what was open and opens the prepared recording, at its start, paused.
    void Open(std::unique_ptr<TRecording> recording);
    // Both: false with a message when the file cannot be played (nothing changes then).
    bool Open(const QString &path, QString *error);
    void Close();
    bool IsOpen() const { return fOpen; }
    QString Path() const { return fPath; }
    bool IsRaw() const { return fRaw; }

    // Playing at the recorded pace times Speed.
    void Play();
    void Pause();
    bool IsPlaying() const { return fPlaying; }
    // Every chunk has been played.
    bool AtEnd() const { return fOpen && fNext >= fPieces.size(); }
    void SetSpeed(double factor);
    double Speed() const { return fSpeed; }

    // Moves to `micros` (clamped to the recording): the receiver restarts, gets the
    // calibration and parameters sent before that point, then the chunks from there.
    void Seek(uint64_t micros);
    // Plays chunks one by one until `shown` says a new picture came out (it may wait
    // for the receiver) or the recording ends; false when nothing was left to play.
    bool StepFrame(const std::function<bool()> &shown);

    // Microseconds: the time of the last chunk played (0 before any), the time of
    // the last chunk in the recording.
    uint64_t Position() const { return fPosition; }
    uint64_t Duration() const { return fPieces.empty() ? 0 : fPieces.back().micros; }
    size_t ChunkCount() const { return fPieces.size(); }
    size_t ChunksPlayed() const { return fNext; }

    // Where and why reading stopped early ("truncated after 12 chunks at byte offset
    // ..."); empty for a sound file.
    QString DamageText() const { return fDamage; }

    // Plays what is due now (the pacing timer calls it; tests may too).
    void Tick();

signals:
    // The position changed (played chunks, a seek).
    void PositionChanged();
    // The last chunk has been played; playback has stopped there.
    void Finished();
    // A recording was opened (true) or closed (false).
    void OpenChanged(bool open);

private:
    struct TPiece {
        uint64_t micros = 0;
        uint64_t source = 0;  // capture: chunk number; raw stream: offset in fRawBytes
        uint32_t length = 0;  // raw stream: bytes of the piece
    };
    // A calibration ("EEM") or parameter ("SYS") frame and the piece it ends in.
    struct TKeyFrame {
        size_t piece = 0;
        bool calibration = false;
        std::vector<uint8_t> bytes;
    };

    static bool IndexCapture(TRecording &r, QString *error);
    static bool IndexRaw(TRecording &r, QString *error);
    static void FindKeyFrames(TRecording &r, size_t piece, const uint8_t *data, size_t len,
                              std::vector<uint8_t> &carry);

public:
    // What Prepare read: the file's reader (a capture) or its bytes (a raw stream),
    // its pieces and key frames.
    struct TRecording {
        std::unique_ptr<TCaptureReader> Reader;
        std::vector<uint8_t> RawBytes;
        std::vector<TPiece> Pieces;
        std::vector<TKeyFrame> Keys;
        QString Path;
        QString Damage;
        bool Raw = false;
        bool HasFrames = false;  // a frame of the module begins somewhere
    };

private:
    bool ReadPiece(size_t i, std::vector<uint8_t> &bytes);
    void FeedBytes(const uint8_t *data, size_t len);
    // Where the first frame of a chunk begins (its size when none does).
    static size_t FirstFrameStart(const std::vector<uint8_t> &bytes);
    // Plays piece fNext; `from` skips its first bytes.
    bool PlayNext(size_t from = 0);
    void Rebase();
    void Stop();

    TFeed fFeed;
    TRestart fRestart;
    QTimer *fTimer = nullptr;
    std::unique_ptr<TCaptureReader> fReader;
    std::vector<uint8_t> fRawBytes;
    std::vector<TPiece> fPieces;
    std::vector<TKeyFrame> fKeys;
    std::vector<uint8_t> fScratch;
    QString fPath;
    QString fDamage;
    bool fOpen = false;
    bool fRaw = false;
    bool fPlaying = false;
    double fSpeed = 1.0;
    size_t fNext = 0;
    uint64_t fPosition = 0;
    // Pacing: the recording's time at fBase, and the wall clock since then.
    uint64_t fBase = 0;
    QElapsedTimer fClock;
};
