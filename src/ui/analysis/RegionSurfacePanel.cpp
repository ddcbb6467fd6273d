/*
 * Edits the emissivity and reflected temperature of the analysis's selected region through two
 * text boxes and a material list, writing accepted values back with SetRegionSurface. Load fills
 * the widgets from the region; ApplyTyped and ApplyMaterial check a change, store it and call Load
 * again so the widgets show what was stored. fLoading is raised during Load so signals raised
 * while filling the widgets write nothing back, and both apply methods first check that a region
 * is still selected.
 */
#include "ui/analysis/RegionSurfacePanel.h"

#include "analysis/Materials.h"
#include "ui/analysis/Analysis.h"
#include "ui/support/TextCatalogue.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

// An empty box: unset. Otherwise a number in the user's locale or with a dot.
bool ParseOptional(const QString &typed, std::optional<double> &value) {
    const QString text = typed.trimmed();
    // Empty after trimming means unset and is accepted, so the region falls back to its default.
    if (text.isEmpty()) {
        value.reset();
        return true;
    }
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    // The C locale is the fallback, so a number written with a dot is still read where the user's
    // locale uses a comma.
    if (!ok)
        v = QLocale::c().toDouble(text, &ok);
    // An infinite or NaN result is refused like unreadable text, and value is left untouched on
    // any failure.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString Text(std::optional<double> v, int decimals) {
    // An unset value shows as an empty box, so the placeholder text appears.
    return v ? QLocale().toString(*v, 'f', decimals) : QString();
}

}  // namespace

QString MaterialText(const char *key, int32_t languageNum) {
    static const struct {
        const char *Key;
        TText Text;
    } kNames[] = {
        {"skin", TText::MaterialSkin},
        {"water", TText::MaterialWater},
        {"ice", TText::MaterialIce},
        {"black tape", TText::MaterialBlackTape},
        {"rubber", TText::MaterialRubber},
        {"paint", TText::MaterialPaint},
        {"brick", TText::MaterialBrick},
        {"paper", TText::MaterialPaper},
        {"concrete", TText::MaterialConcrete},
        {"glass", TText::MaterialGlass},
        {"plastic", TText::MaterialPlastic},
        {"wood", TText::MaterialWood},
        {"oxidised steel", TText::MaterialOxidisedSteel},
        {"anodised aluminium", TText::MaterialAnodisedAluminium},
        {"oxidised copper", TText::MaterialOxidisedCopper},
        {"stainless steel", TText::MaterialStainlessSteel},
        {"polished aluminium", TText::MaterialPolishedAluminium},
        {"polished copper", TText::MaterialPolishedCopper},
    };
    // Linear search by exact key; an unknown key is shown as its own UTF-8 text, untranslated.
    for (const auto &n : kNames)
        if (std::strcmp(n.Key, key) == 0)
            return Tr(n.Text, languageNum);
    return QString::fromUtf8(key);
}

TRegionSurfacePanel::TRegionSurfacePanel(TAnalysis &analysis, int32_t languageNum, QWidget *parent)
    : QWidget(parent), fAnalysis(analysis), fLanguageNum(languageNum) {
    setObjectName(QStringLiteral("pnl_RegionSurface"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *emissivityCaption = new QLabel(Tr(TText::RegionEmissivity, languageNum), this);
    emissivityCaption->setObjectName(QStringLiteral("lbl_RegionEmissivity"));
    edt_RegionEmissivity = new QLineEdit(this);
    edt_RegionEmissivity->setObjectName(QStringLiteral("edt_RegionEmissivity"));
    edt_RegionEmissivity->setPlaceholderText(Tr(TText::DefaultEmissivity, languageNum));
    edt_RegionEmissivity->setToolTip(Tr(TText::DefaultEmissivity, languageNum));
    cbb_RegionMaterial = new QComboBox(this);
    cbb_RegionMaterial->setObjectName(QStringLiteral("cbb_RegionMaterial"));
    cbb_RegionMaterial->setToolTip(Tr(TText::RegionMaterial, languageNum));
    // Item 0 is the custom choice and carries no data; each material item stores its emissivity as
    // data, which Load looks up to pick the matching item.
    cbb_RegionMaterial->addItem(Tr(TText::MaterialCustom, languageNum));
    size_t count = 0;
    const TMaterial *materials = CommonMaterials(count);
    for (size_t k = 0; k < count; ++k)
        cbb_RegionMaterial->addItem(
            QStringLiteral("%1 (%2)").arg(MaterialText(materials[k].Key, languageNum),
                                          QLocale().toString(materials[k].Emissivity, 'f', 2)),
            materials[k].Emissivity);
    auto *reflectedCaption = new QLabel(Tr(TText::RegionReflected, languageNum), this);
    reflectedCaption->setObjectName(QStringLiteral("lbl_RegionReflected"));
    edt_RegionReflected = new QLineEdit(this);
    edt_RegionReflected->setObjectName(QStringLiteral("edt_RegionReflected"));
    edt_RegionReflected->setPlaceholderText(Tr(TText::DefaultReflected, languageNum));
    edt_RegionReflected->setToolTip(Tr(TText::DefaultReflected, languageNum));
    lbl_RegionSurfaceError = new QLabel(this);
    lbl_RegionSurfaceError->setObjectName(QStringLiteral("lbl_RegionSurfaceError"));
    lbl_RegionSurfaceError->setStyleSheet(QStringLiteral("color: #c00000"));
    row->addWidget(emissivityCaption);
    row->addWidget(edt_RegionEmissivity);
    row->addWidget(cbb_RegionMaterial);
    row->addWidget(reflectedCaption);
    row->addWidget(edt_RegionReflected);
    row->addWidget(lbl_RegionSurfaceError, 1);

    for (QLineEdit *edit : {edt_RegionEmissivity, edt_RegionReflected})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { ApplyTyped(edit); });
    // activated fires only for a user's choice, so the setCurrentIndex in Load does not reach
    // ApplyMaterial.
    connect(cbb_RegionMaterial, &QComboBox::activated, this, [this](int index) { ApplyMaterial(index); });
    Load();
}

void TRegionSurfacePanel::Load() {
    fLoading = true;
    const int slot = fAnalysis.Selected();
    const bool on = fAnalysis.HasRegion(slot);
    for (QWidget *w :
         std::initializer_list<QWidget *>{edt_RegionEmissivity, edt_RegionReflected, cbb_RegionMaterial})
        w->setEnabled(on);
    // With no region both values are unset, so the disabled boxes go empty.
    const std::optional<double> emissivity = on ? fAnalysis.Region(slot)->Emissivity : std::nullopt;
    const std::optional<double> reflected = on ? fAnalysis.Region(slot)->Reflected : std::nullopt;
    // A box being typed in keeps its text; the other follows the region.
    if (!edt_RegionEmissivity->hasFocus())
        edt_RegionEmissivity->setText(Text(emissivity, 2));
    if (!edt_RegionReflected->hasFocus())
        edt_RegionReflected->setText(Text(reflected, 1));
    // findData compares the stored emissivity exactly: 0.95 selects an item stored as 0.95, while
    // 0.94 matching none gives -1 and falls back to the custom item 0.
    const int material = emissivity ? cbb_RegionMaterial->findData(*emissivity) : -1;
    cbb_RegionMaterial->setCurrentIndex(std::max(0, material));
    fLoading = false;
}

void TRegionSurfacePanel::ShowError(const QString &message) {
    lbl_RegionSurfaceError->setText(message);
}

void TRegionSurfacePanel::ApplyTyped(QLineEdit *edit) {
    const int slot = fAnalysis.Selected();
    if (fLoading || !fAnalysis.HasRegion(slot))
        return;
    const bool emissivity = edit == edt_RegionEmissivity;
    std::optional<double> v;
    // An unset value is accepted as is; a set one must pass ValidEmissivity or ValidReflected
    // according to the box. On refusal the region and the typed text stay as they were.
    if (!ParseOptional(edit->text(), v) || (v && !(emissivity ? ValidEmissivity(*v) : ValidReflected(*v)))) {
        ShowError(
            Tr(emissivity ? TText::BadEmissivity : TText::BadReflected, fLanguageNum).arg(edit->text()));
        return;
    }
    ShowError(QString());
    const TRegion &r = *fAnalysis.Region(slot);
    // Only the edited quantity changes; the other is passed back from the region unchanged.
    fAnalysis.SetRegionSurface(slot, emissivity ? v : r.Emissivity, emissivity ? r.Reflected : v);
    Load();
}

void TRegionSurfacePanel::ApplyMaterial(int index) {
    const int slot = fAnalysis.Selected();
    // Index 0 is the custom item and has no emissivity, so choosing it leaves the region
    // unchanged.
    if (fLoading || !fAnalysis.HasRegion(slot) || index <= 0)
        return;
    ShowError(QString());
    fAnalysis.SetRegionSurface(slot, cbb_RegionMaterial->itemData(index).toDouble(),
                               fAnalysis.Region(slot)->Reflected);
    // Written directly because Load skips a box that has focus.
    edt_RegionEmissivity->setText(Text(fAnalysis.Region(slot)->Emissivity, 2));
    Load();
}
