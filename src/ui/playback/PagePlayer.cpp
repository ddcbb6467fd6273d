/*
 * Paces the pages of a multi-page picture against a wall clock. Open keeps the page times from
 * falling. Play takes the position of the page on show as fBase and restarts fClock. Every 5 ms
 * timer tick turns elapsed time times the speed into a due time and shows the last page that is
 * due. Seek and SetSpeed rebase fBase and fClock so pacing goes on from the time reached. ShowPage
 * always emits PageWanted, then PositionChanged.
 */
#include "ui/playback/PagePlayer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTickMs = 5;

}  // namespace

TPagePlayer::TPagePlayer(QObject *parent) : QObject(parent) {
    fTimer = new QTimer(this);
    fTimer->setTimerType(Qt::PreciseTimer);
    fTimer->setInterval(kTickMs);
    connect(fTimer, &QTimer::timeout, this, &TPagePlayer::Tick);
}

void TPagePlayer::Open(std::vector<uint64_t> micros) {
    Close();
    // Each time is raised to at least the one before, so Seek's upper_bound and Tick's forward
    // scan see a sorted list; {0, 200, 100} becomes {0, 200, 200}.
    for (size_t i = 1; i < micros.size(); ++i)
        micros[i] = std::max(micros[i], micros[i - 1]);
    fMicros = std::move(micros);
    if (fMicros.empty())
        return;
    ShowPage(0);
}

void TPagePlayer::Close() {
    Stop();
    fMicros.clear();
    fPage = -1;
}

void TPagePlayer::Play() {
    if (!IsOpen())
        return;
    if (AtEnd())
        ShowPage(0);
    fPlaying = true;
    fBase = Position();
    fClock.restart();
    fTimer->start();
}

void TPagePlayer::Pause() {
    Stop();
}

void TPagePlayer::Stop() {
    fPlaying = false;
    fTimer->stop();
}

void TPagePlayer::SetSpeed(double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    if (fPlaying) {
        // Keep the time reached: pace from here on at the new speed.
        fBase += uint64_t(double(fClock.nsecsElapsed()) / 1000.0 * fSpeed);
        fClock.restart();
    }
    fSpeed = factor;
}

bool TPagePlayer::Step() {
    Stop();
    if (!IsOpen() || AtEnd())
        return false;
    ShowPage(fPage + 1);
    if (AtEnd())
        emit Finished();
    return true;
}

void TPagePlayer::Seek(uint64_t micros) {
    if (!IsOpen())
        return;
    const auto after = std::upper_bound(fMicros.begin(), fMicros.end(), micros);
    // upper_bound finds the first time after micros, so the page before it is the last one due;
    // with times {0, 125000, 250000}, 200000 gives page 1, and a time before the first page gives
    // page 0.
    const int page = after == fMicros.begin() ? 0 : int(after - fMicros.begin()) - 1;
    ShowPage(page);
    if (fPlaying) {
        fBase = Position();
        fClock.restart();
    }
}

void TPagePlayer::Tick() {
    if (!IsOpen() || !fPlaying)
        return;
    const uint64_t due = fBase + uint64_t(double(fClock.nsecsElapsed()) / 1000.0 * fSpeed);
    // The last page due now; pages passed over while the window was busy are not shown.
    int page = fPage;
    while (page + 1 < Count() && fMicros[size_t(page) + 1] <= due)
        ++page;
    if (page != fPage)
        ShowPage(page);
    // Stop runs before Finished, so a handler sees IsPlaying false.
    if (AtEnd()) {
        Stop();
        emit Finished();
    }
}

void TPagePlayer::ShowPage(int page) {
    fPage = page;
    emit PageWanted(page);
    emit PositionChanged();
}
