#pragma once
// What the workspace remembers between runs, in one INI file
// (~/.config/korvale/workspace.ini): the window and its docks, the modules' ports and
// speeds, recent files, and per module (by its port: a stable device name or SIM) the
// display options (palette, range, emissivity, markers, …), its regions and its alarm.
// A file that cannot be read as such is set aside under another name and the defaults
// are used: the program always starts.

#include <QString>

class QSettings;
class QWidget;
class TAnalysis;

// ~/.config/korvale/workspace.ini (the user's configuration folder).
QString DefaultWorkspaceSettingsFile();

// The version of the file's layout, kept under "Workspace/Format".
constexpr int kWorkspaceSettingsFormat = 1;

// When `file` exists but is no settings file of this program (unreadable, not INI, or
// without its format mark), renames it to "<file>.damaged-YYYYMMDDHHMMSS" and returns
// a notice that says so; otherwise returns an empty text and changes nothing.
QString SetAsideDamagedSettings(const QString &file);

// The state of every named check box, list and edit box under `root`, in the current
// group of `settings`.
void SaveControls(QSettings &settings, const QWidget &root);
// Puts back what SaveControls stored, as the user would (each control's handler runs):
// check boxes first, then lists, then edit boxes. A value a control would not take (an
// index out of its list, a text its validator refuses) is left out.
void RestoreControls(QSettings &settings, QWidget &root);

// The regions and the alarm of `analysis`, in the current group of `settings`.
void SaveAnalysis(QSettings &settings, const TAnalysis &analysis);
// Puts back what SaveAnalysis stored; regions out of the picture or malformed are left out.
void RestoreAnalysis(QSettings &settings, TAnalysis &analysis);

// A module's group name in the file: its port, with characters the INI keys do not
// keep ("/", "\\") encoded.
QString ModuleSettingsGroup(const QString &port);
