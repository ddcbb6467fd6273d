/*
 * Builds the visible camera group inside a container, relays the controls' Qt signals as the
 * panel's own signals, and shows every caption and hint in Chinese or English. Text in the source
 * list becomes settings through VisibleSourceOfText: none, a listed camera, a /dev/ path or a
 * pipeline. The camera list is refilled from the lister whenever the source box is pressed or gets
 * F4, and SourceConfirmed emits SourceChosen only when the trimmed text differs from fLastSource.
 * SetCameras, SetAligning and SetPresets block the changed widget's signals, so they emit none of
 * the panel's signals. ChooseSource blocks them too but then calls SourceConfirmed itself.
 */
#include "ui/visible/VisiblePanel.h"

#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace {

// Over the data grid's bottom strip (its 24 rows end 20 pixels above) and the gap
// under it, left of the display options: the window keeps its size and scroll extent.
const QRect kGroupPlace(8, 648, 740, 70);
// Every control of the group sits in this one row; the x positions in Build are pixel offsets
// inside the group.
constexpr int kRowTop = 32;
constexpr int kRowHeight = 28;

struct TTexts {
    const char *Chinese;
    const char *English;
};

// Language 0 gives the Chinese text and every other value gives English, so an unknown language
// number shows English.
QString Text(const TTexts &t, int32_t lan) {
    return QString::fromUtf8(lan == 0 ? t.Chinese : t.English);
}

constexpr TTexts kGroup{"可见光相机", "Visible camera"};
constexpr TTexts kNone{"无", "None"};
// The order matters: Mode() maps combo indices 1 to 4 to Visible, Blend, PictureInPicture and
// Edges, and UpdateLanguageShow renames item i from entry i.
constexpr TTexts kModes[TVisiblePanel::kModeCount] = {{"热像", "Thermal"},
                                                      {"可见光", "Visible"},
                                                      {"融合", "Blend"},
                                                      {"画中画", "Picture-in-picture"},
                                                      {"边缘", "Edges"}};
constexpr TTexts kAlign{"对齐", "Align"};
constexpr TTexts kSave{"保存", "Save"};
constexpr TTexts kSourceHint{
    "可见光相机：选择相机，或输入设备路径或GStreamer管道后按回车",
    "The visible camera: pick one, or type a device or a GStreamer pipeline and press Enter"};
constexpr TTexts kModeHint{"可见光图像如何融入热像", "How the camera's picture joins the thermal one"};
constexpr TTexts kAmountHint{"融合：热像颜色的比例", "Blend: the thermal colours' share"};
constexpr TTexts kAlignHint{"对齐模式：拖动移动，滚轮缩放，或依次点击同一特征两次（热像、可见光）",
                            "Align: drag to move, wheel to scale, or click the same feature in the thermal "
                            "and then the visible picture, twice"};
constexpr TTexts kPresetHint{"对齐所对应的距离", "The distance the alignment holds for"};
constexpr TTexts kSaveHint{"以此名称保存当前对齐", "Save the current alignment under this name"};

// Empty or blank text, the English "None" in any letter case, or the Chinese text exactly all mean
// no camera, so a typed "none" is never taken for a pipeline.
bool IsNoneText(const QString &text) {
    const QString t = text.trimmed();
    return t.isEmpty() || t.compare(Text(kNone, 1), Qt::CaseInsensitive) == 0 || t == Text(kNone, 0);
}

}  // namespace

// Used both to fill the list and to match text back to a camera, so the two always agree; a camera
// named "USB Cam" on "/dev/video2" gives "USB Cam (/dev/video2)".
QString VisibleCameraItemText(const TVisibleCamera &camera) {
    return QStringLiteral("%1 (%2)").arg(camera.name, camera.device);
}

// Tries the cases in order: none returns default settings; a camera's item text or bare device
// picks that camera; an unlisted /dev/ path without spaces is still a camera device; anything else
// is a pipeline. For example "/dev/video3" with no camera listed is a camera, while "v4l2src
// device=/dev/video3 ! videoconvert" contains spaces and becomes a pipeline.
TVisibleSourceSettings VisibleSourceOfText(const QString &text, const QList<TVisibleCamera> &cameras) {
    TVisibleSourceSettings s;
    const QString t = text.trimmed();
    if (IsNoneText(t))
        return s;
    // The first camera whose item text or device equals the text wins.
    for (const TVisibleCamera &camera : cameras) {
        if (t == VisibleCameraItemText(camera) || t == camera.device) {
            s.kind = TVisibleSourceSettings::TKind::Camera;
            s.device = camera.device;
            return s;
        }
    }
    if (t.startsWith(QLatin1String("/dev/")) && !t.contains(QLatin1Char(' '))) {
        s.kind = TVisibleSourceSettings::TKind::Camera;
        s.device = t;
        return s;
    }
    s.kind = TVisibleSourceSettings::TKind::Pipeline;
    s.pipeline = t;
    return s;
}

TVisiblePanel::TVisiblePanel(QWidget *container, QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("VisiblePanel"));
    // Build must come first: Connect and UpdateLanguageShow both use the widgets it creates.
    Build(container);
    Connect();
    UpdateLanguageShow(0);  // the stored captions are the Chinese ones
}

void TVisiblePanel::Build(QWidget *container) {
    grp_Visible = NewGroup(container, "grp_Visible", kGroupPlace);
    // Opaque: it lies over the grid's empty strip.
    grp_Visible->setAutoFillBackground(true);
    QWidget *g = grp_Visible;

    cbb_VisibleSource = new QComboBox(g);
    cbb_VisibleSource->setObjectName(QStringLiteral("cbb_VisibleSource"));
    // Editable, so a device path or pipeline can be typed; NoInsert keeps typed text out of the
    // item list, and without a completer typing is never completed to an existing item.
    cbb_VisibleSource->setEditable(true);
    cbb_VisibleSource->setInsertPolicy(QComboBox::NoInsert);
    cbb_VisibleSource->setCompleter(nullptr);
    cbb_VisibleSource->setGeometry(8, kRowTop, 214, kRowHeight);
    // Item 0 is the none entry: SetCameras keeps it and UpdateLanguageShow renames it by index.
    cbb_VisibleSource->addItem(Text(kNone, 0));
    cbb_VisibleSource->setCurrentIndex(0);
    // Starts equal to the shown text, so confirming the untouched "None" emits no SourceChosen.
    fLastSource = Text(kNone, 0);

    cbb_FusionMode = new QComboBox(g);
    cbb_FusionMode->setObjectName(QStringLiteral("cbb_FusionMode"));
    cbb_FusionMode->setGeometry(226, kRowTop, 150, kRowHeight);
    // Added in kModes order, so the combo index is the kModes index that Mode() reads.
    for (const TTexts &mode : kModes)
        cbb_FusionMode->addItem(Text(mode, 0));
    cbb_FusionMode->setCurrentIndex(0);

    trk_FusionAmount = new QSlider(Qt::Horizontal, g);
    trk_FusionAmount->setObjectName(QStringLiteral("trk_FusionAmount"));
    trk_FusionAmount->setGeometry(382, kRowTop, 110, kRowHeight);
    // Amount() returns this value as is; arrow keys and the wheel move it by 5 and page keys by
    // 10.
    trk_FusionAmount->setRange(0, 100);
    trk_FusionAmount->setSingleStep(5);
    trk_FusionAmount->setPageStep(10);
    trk_FusionAmount->setValue(50);

    btn_FusionAlign = NewButton(g, "btn_FusionAlign", QRect(498, kRowTop, 70, kRowHeight));
    // Checkable, so the button's checked state is the align mode that Aligning() reads.
    btn_FusionAlign->setCheckable(true);

    cbb_FusionPreset = new QComboBox(g);
    cbb_FusionPreset->setObjectName(QStringLiteral("cbb_FusionPreset"));
    cbb_FusionPreset->setEditable(true);
    cbb_FusionPreset->setInsertPolicy(QComboBox::NoInsert);
    cbb_FusionPreset->setCompleter(nullptr);
    cbb_FusionPreset->setGeometry(574, kRowTop, 80, kRowHeight);
    // Shown as typed text, not as an item, until SetPresets fills the list.
    cbb_FusionPreset->setEditText(QStringLiteral("1 m"));

    btn_FusionPresetSave = NewButton(g, "btn_FusionPresetSave", QRect(660, kRowTop, 64, kRowHeight));
}

void TVisiblePanel::Connect() {
    // A picked item counts at once; typed text when Enter confirms it.
    cbb_VisibleSource->installEventFilter(this);
    connect(cbb_VisibleSource, &QComboBox::activated, this, [this] { SourceConfirmed(); });
    connect(cbb_VisibleSource->lineEdit(), &QLineEdit::returnPressed, this, [this] { SourceConfirmed(); });
    // Mode and amount share one signal; listeners read Mode() and Amount() for the values.
    connect(cbb_FusionMode, &QComboBox::currentIndexChanged, this, [this] { emit FusionChanged(); });
    connect(trk_FusionAmount, &QSlider::valueChanged, this, [this] { emit FusionChanged(); });
    connect(btn_FusionAlign, &QPushButton::toggled, this, [this](bool on) { emit AlignToggled(on); });
    // Picking from the list and pressing Enter on typed text both emit the trimmed name, which may
    // be empty.
    connect(cbb_FusionPreset, &QComboBox::activated, this, [this] { emit PresetChosen(Preset()); });
    connect(cbb_FusionPreset->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { emit PresetChosen(Preset()); });
    connect(btn_FusionPresetSave, &QPushButton::clicked, this,
            [this] { emit PresetSaveRequested(Preset()); });
}

bool TVisiblePanel::eventFilter(QObject *watched, QEvent *event) {
    // The list is about to open: the cameras as they are now.
    if (watched == cbb_VisibleSource && fLister &&
        (event->type() == QEvent::MouseButtonPress ||
         (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4)))
        SetCameras(fLister());
    // Never swallows the event, so the box still opens its list, now refilled by SetCameras.
    return QObject::eventFilter(watched, event);
}

// Confirming the same text again, by a repeated Enter or by picking the same item, emits nothing;
// SourceChosen carries the settings parsed from the text, not the text itself.
void TVisiblePanel::SourceConfirmed() {
    const QString text = SourceText();
    if (text == fLastSource)
        return;
    fLastSource = text;
    emit SourceChosen(Source());
}

void TVisiblePanel::SetCameras(const QList<TVisibleCamera> &cameras) {
    // Signals stay blocked while the items are rebuilt, so the rebuild emits nothing.
    const QSignalBlocker block(cbb_VisibleSource);
    // Saved first because removing the current item changes the shown text. It is restored
    // afterwards as the same item if that is still listed, or else as typed text, so a camera that
    // has gone stays shown under its old item text.
    const QString shown = cbb_VisibleSource->currentText();
    fCameras = cameras;
    // Removes everything from index 1 on, keeping the none entry at 0.
    while (cbb_VisibleSource->count() > 1)
        cbb_VisibleSource->removeItem(1);
    for (const TVisibleCamera &camera : cameras)
        cbb_VisibleSource->addItem(VisibleCameraItemText(camera), camera.device);
    const int index = cbb_VisibleSource->findText(shown);
    if (index >= 0)
        cbb_VisibleSource->setCurrentIndex(index);
    else
        cbb_VisibleSource->setEditText(shown);
}

QString TVisiblePanel::SourceText() const {
    return cbb_VisibleSource->currentText().trimmed();
}

TVisibleSourceSettings TVisiblePanel::Source() const {
    return VisibleSourceOfText(SourceText(), fCameras);
}

void TVisiblePanel::ChooseSource(const QString &text) {
    // A listed camera's bare device is first replaced by its item text, so "/dev/video2" selects
    // the "name (/dev/video2)" item instead of staying as typed text.
    QString shown = text.trimmed();
    for (const TVisibleCamera &camera : fCameras)
        if (shown == camera.device)
            shown = VisibleCameraItemText(camera);
    const int index = cbb_VisibleSource->findText(shown);
    {
        // The change itself is silent; the call to SourceConfirmed after the block emits
        // SourceChosen once, and only if the text differs from fLastSource.
        const QSignalBlocker block(cbb_VisibleSource);
        if (index >= 0)
            cbb_VisibleSource->setCurrentIndex(index);
        else
            cbb_VisibleSource->setEditText(shown);
    }
    SourceConfirmed();
}

fusion::TFusionMode TVisiblePanel::Mode() const {
    switch (cbb_FusionMode->currentIndex()) {
    case 1: return fusion::TFusionMode::Visible;
    case 2: return fusion::TFusionMode::Blend;
    case 3: return fusion::TFusionMode::PictureInPicture;
    case 4: return fusion::TFusionMode::Edges;
    default: return fusion::TFusionMode::Thermal;
    }
}

int TVisiblePanel::Amount() const {
    return trk_FusionAmount->value();
}

bool TVisiblePanel::Aligning() const {
    return btn_FusionAlign->isChecked();
}

void TVisiblePanel::SetAligning(bool on) {
    const QSignalBlocker block(btn_FusionAlign);
    btn_FusionAlign->setChecked(on);
}

QString TVisiblePanel::Preset() const {
    return cbb_FusionPreset->currentText().trimmed();
}

void TVisiblePanel::SetPresets(const QStringList &presets, const QString &current) {
    // The rebuild emits no PresetChosen. With presets {"1 m", "5 m"} and current "3 m", the list
    // holds the two items and shows "3 m" as typed text.
    const QSignalBlocker block(cbb_FusionPreset);
    cbb_FusionPreset->clear();
    cbb_FusionPreset->addItems(presets);
    const int index = cbb_FusionPreset->findText(current);
    if (index >= 0)
        cbb_FusionPreset->setCurrentIndex(index);
    else
        cbb_FusionPreset->setEditText(current);
}

void TVisiblePanel::UpdateLanguageShow(int32_t lanNum) {
    // The old language is kept because the none text must be recognised in the language it was
    // shown in before it is renamed.
    const int32_t previous = fLanguageNum;
    fLanguageNum = lanNum;
    grp_Visible->setTitle(Text(kGroup, lanNum));
    // "None" is renamed in place; a source list showing it keeps showing it.
    {
        const QSignalBlocker block(cbb_VisibleSource);
        // Checks both the index and the text, because an editable list can show typed text while
        // its index is still 0.
        const bool showsNone = cbb_VisibleSource->currentIndex() == 0 &&
                               cbb_VisibleSource->currentText() == Text(kNone, previous);
        cbb_VisibleSource->setItemText(0, Text(kNone, lanNum));
        if (showsNone)
            cbb_VisibleSource->setEditText(Text(kNone, lanNum));
        // fLastSource follows the rename, so after a language switch an unchanged "None" does not
        // count as new and emit SourceChosen on the next confirm.
        if (fLastSource == Text(kNone, previous))
            fLastSource = Text(kNone, lanNum);
    }
    for (int i = 0; i < kModeCount; ++i)
        cbb_FusionMode->setItemText(i, Text(kModes[i], lanNum));
    btn_FusionAlign->setText(Text(kAlign, lanNum));
    btn_FusionPresetSave->setText(Text(kSave, lanNum));
    cbb_VisibleSource->setToolTip(Text(kSourceHint, lanNum));
    cbb_FusionMode->setToolTip(Text(kModeHint, lanNum));
    trk_FusionAmount->setToolTip(Text(kAmountHint, lanNum));
    btn_FusionAlign->setToolTip(Text(kAlignHint, lanNum));
    cbb_FusionPreset->setToolTip(Text(kPresetHint, lanNum));
    btn_FusionPresetSave->setToolTip(Text(kSaveHint, lanNum));
}
