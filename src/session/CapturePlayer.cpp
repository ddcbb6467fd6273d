#include "session/CapturePlayer.h"

#include "protocol/ChunkSplit.h"
#include "protocol/FrameBuild.h"
#include "protocol/FrameFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The receiver takes at most this many bytes at a time, as a serial read delivers.
constexpr size_t kFeedBytesMax = 4096;
// Pacing timer.
constexpr int kTickMs = 5;
// A carried incomplete frame longer than this cannot be a calibration or parameter frame.
constexpr size_t kCarryMax = 4096;
// Frame period of a raw stream whose rate is unknown (the module's factory 8 Hz).
constexpr uint64_t kDefaultFrameMicros = 125000;

// Bytes a complete calibration / parameter frame needs, 0 for other types.
size_t KeyFrameBytes(TFrameType type) {
    switch (type) {
    case TFrameType::EEM: return size_t(FrameLayout::EemFullLen);
    case TFrameType::SYS: return size_t(FrameLayout::SysMinLen);
    default: return 0;
    }
}

// The module's frame period from its rate word (parameter 5: 0.5 Hz * 2^code).
uint64_t FramePeriodMicros(uint16_t rateCode) {
    if (rateCode > 7)
        return kDefaultFrameMicros;
    return uint64_t(2000000) >> rateCode;
}

uint16_t WordAt(const uint8_t *data, size_t pos) {
    return uint16_t((data[pos] << 8) | data[pos + 1]);
}

}  // namespace

TCapturePlayer::TCapturePlayer(TFeed feed, TRestart restart, QObject *parent)
    : QObject(parent), fFeed(std::move(feed)), fRestart(std::move(restart)) {
    fTimer = new QTimer(this);
    fTimer->setTimerType(Qt::PreciseTimer);
    fTimer->setInterval(kTickMs);
    connect(fTimer, &QTimer::timeout, this, &TCapturePlayer::Tick);
}

TCapturePlayer::~TCapturePlayer() = default;

namespace {

bool SetError(QString *error, const QString &why) {
    if (error)
        *error = why;
    return false;
}

// Whether a frame of the module (not just any "MLX") begins the bytes.
bool IsModuleFrame(TFrameType type) {
    return type != TFrameType::None && type != TFrameType::Unknown;
}

// Why the file at `path` cannot be read at all; empty when it can be opened.
QString UnreadableReason(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    // A device or a pipe would block or never end.
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return QString();
    if (file.error() == QFileDevice::PermissionsError)
        return QStringLiteral("no permission to read it");
    return file.errorString();
}

}  // namespace

std::unique_ptr<TCapturePlayer::TRecording> TCapturePlayer::Prepare(const QString &path, QString *error) {
    if (const QString why = UnreadableReason(path); !why.isEmpty()) {
        SetError(error, why);
        return nullptr;
    }
    auto r = std::make_unique<TRecording>();
    r->Path = path;
    r->Reader = std::make_unique<TCaptureReader>();
    std::string why;
    if (!r->Reader->Open(QFile::encodeName(path).toStdString(), &why)) {
        SetError(error, QString::fromStdString(why));
        return nullptr;
    }
    if (r->Reader->Size() == 0) {
        SetError(error, QStringLiteral("the file is empty"));
        return nullptr;
    }
    r->Raw = !r->Reader->IsCapture();
    if (!(r->Raw ? IndexRaw(*r, error) : IndexCapture(*r, error)))
        return nullptr;
    if (!r->HasFrames) {
        SetError(error, r->Raw ? QStringLiteral("not a recording: no frame of the module in its %1 bytes")
                                     .arg(r->RawBytes.size())
                               : QStringLiteral("the recording holds no frame of the module"));
        return nullptr;
    }
    return r;
}

bool TCapturePlayer::Open(const QString &path, QString *error) {
    std::unique_ptr<TRecording> recording = Prepare(path, error);
    if (!recording)
        return false;
    Open(std::move(recording));
    return true;
}

void TCapturePlayer::Open(std::unique_ptr<TRecording> recording) {
    Close();
    if (!recording)
        return;
    fReader = std::move(recording->Reader);
    fRawBytes = std::move(recording->RawBytes);
    fPieces = std::move(recording->Pieces);
    fKeys = std::move(recording->Keys);
    fPath = recording->Path;
    fDamage = recording->Damage;
    fRaw = recording->Raw;
    fOpen = true;
    fNext = 0;
    fPosition = 0;
    fRestart();
    emit OpenChanged(true);
    emit PositionChanged();
}

bool TCapturePlayer::IndexCapture(TRecording &r, QString *error) {
    TCaptureReader &reader = *r.Reader;
    if (!reader.Index())
        return SetError(error, QString::fromStdString(reader.Status().Text()));
    if (!reader.Status().Sound())
        r.Damage = QString::fromStdString(reader.Status().Text());
    const auto &entries = reader.Entries();
    std::vector<uint8_t> carry;
    TCaptureChunk chunk;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!reader.ReadChunk(i, chunk))
            break;
        TPiece piece;
        piece.micros = entries[i].micros;
        piece.source = i;
        piece.length = entries[i].length;
        r.Pieces.push_back(piece);
        FindKeyFrames(r, i, chunk.bytes.data(), chunk.bytes.size(), carry);
    }
    if (r.Pieces.empty()) {
        // A capture cut or damaged before its first chunk says so; one that ends
        // cleanly after its header holds nothing.
        return SetError(error, r.Damage.isEmpty() ? QStringLiteral("the recording holds no data")
                                                  : QStringLiteral("the recording is %1").arg(r.Damage));
    }
    return true;
}

bool TCapturePlayer::IndexRaw(TRecording &r, QString *error) {
    QFile file(r.Path);
    if (!file.open(QIODevice::ReadOnly))
        return SetError(error, file.errorString());
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return SetError(error, file.errorString());
    r.RawBytes.assign(all.begin(), all.end());
    r.Reader.reset();
    if (r.RawBytes.empty())
        return SetError(error, QStringLiteral("the file is empty"));
    // The module's rate, from the first parameter block the stream holds.
    uint64_t period = kDefaultFrameMicros;
    const uint8_t *data = r.RawBytes.data();
    const std::vector<TChunkSpan> spans = SplitAtFrameStarts(data, r.RawBytes.size());
    for (const TChunkSpan &s : spans) {
        const TFrameType type = FrameTypeOf(data + s.offset, s.length);
        if (type == TFrameType::SYS && s.length >= size_t(FrameLayout::SysMinLen)) {
            period = FramePeriodMicros(WordAt(data, s.offset + FrameLayout::PayloadPos + 2 * 5));
            break;
        }
        if (type == TFrameType::FRM && s.length >= size_t(FrameLayout::FrmBlockLen)) {
            period = FramePeriodMicros(WordAt(data, s.offset + FrameLayout::FrmBlockPos + 2 * 5));
            break;
        }
    }
    // One piece per frame (longer ones cut to what a read delivers); picture frames
    // follow one another at the frame period, the rest goes with the frame before.
    uint64_t micros = 0;
    bool first = true;
    std::vector<uint8_t> carry;
    for (const TChunkSpan &s : spans) {
        const TFrameType type = FrameTypeOf(data + s.offset, s.length);
        const bool picture = type == TFrameType::FRM || type == TFrameType::FR0 || type == TFrameType::FR1;
        if (picture && !first)
            micros += period;
        if (picture)
            first = false;
        for (size_t at = 0; at < s.length; at += kFeedBytesMax) {
            TPiece piece;
            piece.micros = micros;
            piece.source = s.offset + at;
            piece.length = uint32_t(std::min(kFeedBytesMax, s.length - at));
            r.Pieces.push_back(piece);
        }
        carry.clear();
        FindKeyFrames(r, r.Pieces.size() - 1, data + s.offset, s.length, carry);
    }
    return true;
}

void TCapturePlayer::FindKeyFrames(TRecording &r, size_t piece, const uint8_t *data, size_t len,
                                   std::vector<uint8_t> &carry) {
    carry.insert(carry.end(), data, data + len);
    const std::vector<TChunkSpan> spans = SplitAtFrameStarts(carry.data(), carry.size());
    size_t keepFrom = carry.size();
    for (size_t k = 0; k < spans.size(); ++k) {
        const uint8_t *start = carry.data() + spans[k].offset;
        const TFrameType type = FrameTypeOf(start, spans[k].length);
        const size_t need = KeyFrameBytes(type);
        const bool last = k + 1 == spans.size();
        if (IsModuleFrame(type))
            r.HasFrames = true;
        if (need > 0 && spans[k].length >= need) {
            TKeyFrame key;
            key.piece = piece;
            key.calibration = type == TFrameType::EEM;
            key.bytes.assign(start, start + need);
            r.Keys.push_back(std::move(key));
        } else if (last && spans[k].length < kCarryMax &&
                   (BeginsWithMLX(start, spans[k].length) || spans[k].length < 7)) {
            // A frame still under way (or the first bytes of its header): its end
            // may come with the next chunk.
            keepFrom = spans[k].offset;
        }
    }
    carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(keepFrom));
}

void TCapturePlayer::Close() {
    Stop();
    const bool wasOpen = fOpen;
    fOpen = false;
    fReader.reset();
    fRawBytes.clear();
    fPieces.clear();
    fKeys.clear();
    fPath.clear();
    fDamage.clear();
    fNext = 0;
    fPosition = 0;
    if (wasOpen)
        emit OpenChanged(false);
}

void TCapturePlayer::Play() {
    if (!fOpen)
        return;
    if (AtEnd())
        Seek(0);
    fPlaying = true;
    Rebase();
    fTimer->start();
}

void TCapturePlayer::Pause() {
    Stop();
}

void TCapturePlayer::Stop() {
    fPlaying = false;
    fTimer->stop();
}

void TCapturePlayer::SetSpeed(double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    if (fPlaying) {
        // Keep the position reached: pace from here on at the new speed.
        fBase = fBase + uint64_t(double(fClock.nsecsElapsed()) / 1000.0 * fSpeed);
        fClock.restart();
    }
    fSpeed = factor;
}

void TCapturePlayer::Rebase() {
    fBase =
        fNext < fPieces.size() ? std::max(fPosition, fNext > 0 ? fPieces[fNext - 1].micros : 0) : fPosition;
    if (fNext == 0 && !fPieces.empty())
        fBase = std::min(fBase, fPieces.front().micros);
    fClock.restart();
}

void TCapturePlayer::Tick() {
    if (!fOpen || !fPlaying)
        return;
    const uint64_t due = fBase + uint64_t(double(fClock.nsecsElapsed()) / 1000.0 * fSpeed);
    bool moved = false;
    while (fNext < fPieces.size() && fPieces[fNext].micros <= due) {
        PlayNext();
        moved = true;
    }
    if (moved)
        emit PositionChanged();
    if (AtEnd()) {
        Stop();
        emit Finished();
    }
}

bool TCapturePlayer::ReadPiece(size_t i, std::vector<uint8_t> &bytes) {
    const TPiece &p = fPieces[i];
    if (fRaw) {
        bytes.assign(fRawBytes.begin() + std::ptrdiff_t(p.source),
                     fRawBytes.begin() + std::ptrdiff_t(p.source + p.length));
        return true;
    }
    TCaptureChunk chunk;
    if (!fReader || !fReader->ReadChunk(size_t(p.source), chunk))
        return false;
    bytes = std::move(chunk.bytes);
    return true;
}

void TCapturePlayer::FeedBytes(const uint8_t *data, size_t len) {
    for (size_t at = 0; at < len; at += kFeedBytesMax)
        fFeed(data + at, std::min(kFeedBytesMax, len - at));
}

bool TCapturePlayer::PlayNext(size_t from) {
    if (fNext >= fPieces.size())
        return false;
    const size_t i = fNext++;
    fPosition = fPieces[i].micros;
    if (!ReadPiece(i, fScratch)) {
        // The file changed or went away under the player: nothing more to play.
        if (fDamage.isEmpty())
            fDamage = QStringLiteral("the file could not be read after %1 chunks").arg(i);
        fNext = fPieces.size();
        return false;
    }
    if (from < fScratch.size())
        FeedBytes(fScratch.data() + from, fScratch.size() - from);
    return true;
}

size_t TCapturePlayer::FirstFrameStart(const std::vector<uint8_t> &bytes) {
    for (const TChunkSpan &s : SplitAtFrameStarts(bytes.data(), bytes.size()))
        if (BeginsWithMLX(bytes.data() + s.offset, s.length))
            return s.offset;
    return bytes.size();
}

void TCapturePlayer::Seek(uint64_t micros) {
    if (!fOpen)
        return;
    micros = std::min(micros, Duration());
    // The last piece at or before the time asked.
    auto after = std::upper_bound(fPieces.begin(), fPieces.end(), micros,
                                  [](uint64_t t, const TPiece &p) { return t < p.micros; });
    size_t target = after == fPieces.begin() ? 0 : size_t(after - fPieces.begin()) - 1;
    if (micros == 0)
        target = 0;
    fRestart();
    fNext = target;
    fPosition = target < fPieces.size() ? fPieces[target].micros : Duration();
    if (target > 0) {
        // The calibration and parameters sent before this point, newest of each.
        const TKeyFrame *eem = nullptr;
        const TKeyFrame *sys = nullptr;
        for (const TKeyFrame &k : fKeys) {
            if (k.piece >= target)
                break;
            (k.calibration ? eem : sys) = &k;
        }
        if (eem)
            FeedBytes(eem->bytes.data(), eem->bytes.size());
        if (sys)
            FeedBytes(sys->bytes.data(), sys->bytes.size());
        // The frame before the target too: after the calibration a picture waits until
        // both subpages are measured, and the target's frame carries one of them.
        const size_t before = target - 1;
        const bool beforeIsKey =
            std::any_of(fKeys.begin(), fKeys.end(), [&](const TKeyFrame &k) { return k.piece == before; });
        if (!beforeIsKey && ReadPiece(before, fScratch)) {
            const size_t from = FirstFrameStart(fScratch);
            if (from < fScratch.size())
                FeedBytes(fScratch.data() + from, fScratch.size() - from);
        }
        // Start at the first frame that begins in this chunk: the bytes before it
        // end a frame whose start is not played.
        if (ReadPiece(target, fScratch))
            PlayNext(FirstFrameStart(fScratch));
    }
    if (fPlaying)
        Rebase();
    emit PositionChanged();
}

bool TCapturePlayer::StepFrame(const std::function<bool()> &shown) {
    if (!fOpen || AtEnd())
        return false;
    Stop();
    while (!AtEnd()) {
        PlayNext();
        if (shown && shown())
            break;
    }
    emit PositionChanged();
    if (AtEnd())
        emit Finished();
    return true;
}
