#pragma once
// The visible camera's controls (group grp_Visible): which camera (cbb_VisibleSource:
// "None", the cameras GStreamer's device monitor lists, or a device or pipeline typed
// in), how it is fused (cbb_FusionMode: Thermal, Visible, Blend, Picture-in-picture,
// Edges; trk_FusionAmount 0..100), the align mode (btn_FusionAlign) and the distance
// presets its alignments are kept under (cbb_FusionPreset, btn_FusionPresetSave).
//
// The panel owns its controls and decides nothing: outward it tells by signals what
// the user chose; the visible controller (VisibleController) runs the camera and the
// alignment.

#include "fusion/Fusion.h"
#include "session/VisibleSource.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;
class QSlider;
class QWidget;

// What a text of the source list stands for: "None" (or nothing) is no camera; a
// listed camera's item its device; a path under /dev/ a camera; anything else a
// GStreamer pipeline.
TVisibleSourceSettings VisibleSourceOfText(const QString &text, const QList<TVisibleCamera> &cameras);
// A listed camera's item text: "name (device)".
QString VisibleCameraItemText(const TVisibleCamera &camera);

class TVisiblePanel : public QObject {
    Q_OBJECT
public:
    // The group goes into `container` at its place: over the data grid's empty bottom
    // strip and the gap below it, within the window's default area.
    TVisiblePanel(QWidget *container, QObject *parent);

    QGroupBox *Group() const { return grp_Visible; }

    // The cameras listed after "None" (the typed text, if any, stays).
    void SetCameras(const QList<TVisibleCamera> &cameras);
    const QList<TVisibleCamera> &Cameras() const { return fCameras; }
    // Who lists the cameras; asked each time the source list opens (listing starts
    // GStreamer's device monitor, which a window that never opens the list is spared).
    void SetCameraLister(std::function<QList<TVisibleCamera>()> lister) { fLister = std::move(lister); }
    // The source the list shows now.
    TVisibleSourceSettings Source() const;
    QString SourceText() const;
    // Shows `text` in the source list (a listed camera by its device or item text) and
    // tells SourceChosen, as if the user had typed it and pressed Enter.
    void ChooseSource(const QString &text);

    fusion::TFusionMode Mode() const;
    int Amount() const;  // 0..100
    bool Aligning() const;
    // Leaves the align mode from code (no AlignToggled).
    void SetAligning(bool on);
    // The distance preset's name shown now (trimmed; may be empty).
    QString Preset() const;
    // The stored presets, `current` shown (kept as typed text when not among them).
    void SetPresets(const QStringList &presets, const QString &current);

    void UpdateLanguageShow(int32_t lanNum);
    int32_t LanguageNum() const { return fLanguageNum; }

    static constexpr int kModeCount = 5;

signals:
    void SourceChosen(const TVisibleSourceSettings &settings);
    void FusionChanged();  // the mode or the amount
    void AlignToggled(bool on);
    void PresetChosen(const QString &name);
    void PresetSaveRequested(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build(QWidget *container);
    void Connect();
    void SourceConfirmed();

    QList<TVisibleCamera> fCameras;
    std::function<QList<TVisibleCamera>()> fLister;
    QString fLastSource;  // the text last told, so a repeated Enter starts nothing anew
    int32_t fLanguageNum = 1;

    QGroupBox *grp_Visible = nullptr;
    QComboBox *cbb_VisibleSource = nullptr;
    QComboBox *cbb_FusionMode = nullptr;
    QSlider *trk_FusionAmount = nullptr;
    QPushButton *btn_FusionAlign = nullptr;
    QComboBox *cbb_FusionPreset = nullptr;
    QPushButton *btn_FusionPresetSave = nullptr;
};
