#pragma once
// The selected region's surface in the analysis window: its emissivity (typed, or
// filled from a choice of common materials) and the temperature of what it reflects.
// An empty box means the default (the window's emissivity, ambient - 8 °C); a value
// that cannot be read or lies out of range is refused with a message and changes
// nothing. Enabled only while a region is selected.

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class TAnalysis;

class TRegionSurfacePanel : public QWidget {
    Q_OBJECT
public:
    TRegionSurfacePanel(TAnalysis &analysis, int32_t languageNum, QWidget *parent = nullptr);

    // The boxes from the selected region (after the regions or the selection changed).
    void Load();

private:
    // The emissivity or the reflected temperature as typed in `edit`.
    void ApplyTyped(QLineEdit *edit);
    void ApplyMaterial(int index);
    void ShowError(const QString &message);

    TAnalysis &fAnalysis;
    int32_t fLanguageNum;
    bool fLoading = false;
    QComboBox *cbb_RegionMaterial = nullptr;
    QLineEdit *edt_RegionEmissivity = nullptr;
    QLineEdit *edt_RegionReflected = nullptr;
    QLabel *lbl_RegionSurfaceError = nullptr;
};

// The shown name of a material of CommonMaterials().
QString MaterialText(const char *key, int32_t languageNum);
