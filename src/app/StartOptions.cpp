/*
 * Carries parsed start options into a window that is already built and shown, by finding its
 * controls through their object names and setting them as a user would. It returns one message per
 * option that could not be applied. Steps that act on the window, such as clicking Connect or
 * playing or opening a file, are queued with QTimer::singleShot(0, …), so they run from the event
 * loop after main has printed the problems. Files are checked up front, so a missing or unreadable
 * file is reported on standard error rather than in a dialog. The workspace variant builds one
 * module per port instead of filling a single port list.
 */
#include "app/StartOptions.h"

#include "session/VisibleSource.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/visible/VisiblePanel.h"
#include "ui/workspace/Form_Workspace.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {

// Shows `text` in the editable list `box`, selecting the item of that text if any.
void ShowText(QComboBox *box, const QString &text) {
    // The match is exact and case-sensitive, so "sim" does not select an item "SIM". The edit text
    // is set either way, so a value absent from the list still shows as typed.
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
    box->setEditText(text);
}

// Why `path` cannot be read as a file; empty when it can.
QString NotAReadableFile(const QString &path) {
    const QFileInfo info(path);
    // The first reason that applies wins: missing, then not a regular file (a directory, say),
    // then unreadable.
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a file");
    if (!info.isReadable())
        return QStringLiteral("not readable");
    return QString();
}

}  // namespace

QStringList ApplyStartOptions(QWidget &window, const TStartOptions &options) {
    QStringList problems;
    if (!options.Port.isEmpty()) {
        if (auto *port = window.findChild<QComboBox *>(QStringLiteral("cbb_Port")))
            ShowText(port, options.Port);
        else
            problems
                << QStringLiteral("the window has no port list: --port %1 is not used").arg(options.Port);
    }
    if (options.Baud > 0) {
        if (auto *baud = window.findChild<QComboBox *>(QStringLiteral("cbb_Baud")))
            ShowText(baud, QString::number(options.Baud));
        else
            problems
                << QStringLiteral("the window has no speed list: --baud %1 is not used").arg(options.Baud);
    }
    if (options.Connect) {
        // The button is the timer's context object, so the queued click is dropped if the button
        // is destroyed before the event loop runs.
        if (auto *connect = window.findChild<QAbstractButton *>(QStringLiteral("btn_Connect")))
            QTimer::singleShot(0, connect, [connect] { connect->click(); });
        else
            problems << QStringLiteral("the window has no connect button: --connect is not used");
    }
    // A recording to play or a temperature file to show: opened as btn_OpenCapture
    // opens a chosen file, from the event loop (a file the window cannot read gets its
    // own message). A file that is not there is said here.
    auto *form = qobject_cast<TForm_Main *>(&window);
    // form is null for any window that is not a TForm_Main, and then both --play and --open are
    // reported as unused.
    if (!options.PlayFile.isEmpty()) {
        if (!form)
            problems << QStringLiteral("the window cannot play recordings: --play '%1' is not used")
                            .arg(options.PlayFile);
        else if (const QString why = NotAReadableFile(options.PlayFile); !why.isEmpty())
            problems << QStringLiteral("cannot play '%1': %2").arg(options.PlayFile, why);
        else
            QTimer::singleShot(0, form, [form, file = options.PlayFile] { form->PlayRecording(file); });
    }
    if (!options.OpenFile.isEmpty()) {
        if (!form)
            problems << QStringLiteral("the window cannot show temperature files: --open '%1' is not used")
                            .arg(options.OpenFile);
        else if (const QString why = NotAReadableFile(options.OpenFile); !why.isEmpty())
            problems << QStringLiteral("cannot open '%1': %2").arg(options.OpenFile, why);
        else
            QTimer::singleShot(0, form, [form, file = options.OpenFile] { form->ShowTemperatureFile(file); });
    }
    // The visible camera: chosen in its list as if typed there (the port's alignments
    // apply, so after --port).
    if (!options.Visible.isEmpty()) {
        auto *panel = window.findChild<TVisiblePanel *>(QStringLiteral("VisiblePanel"));
        // Receives ValidSettings' reason when the text, resolved against the panel's cameras, is
        // refused.
        QString why;
        if (!panel)
            problems << QStringLiteral("the window has no visible camera: --visible '%1' is not used")
                            .arg(options.Visible);
        else if (!TVisibleSource::ValidSettings(VisibleSourceOfText(options.Visible, panel->Cameras()), &why))
            problems << QStringLiteral("cannot use --visible '%1': %2").arg(options.Visible, why);
        else
            panel->ChooseSource(options.Visible);
    }
    return problems;
}

QStringList ApplyWorkspaceStartOptions(TForm_Workspace &workspace, const TStartOptions &options) {
    QStringList problems;
    if (!options.Port.isEmpty()) {
        // The modules named on the command line replace those remembered.
        const int remembered = workspace.ModuleCount();
        workspace.AddModule(options.Port, options.Baud);
        for (const QString &port : options.MorePorts)
            workspace.AddModule(port, options.Baud);
        for (int i = remembered - 1; i >= 0; --i)
            workspace.CloseModule(i);
        workspace.SetActive(0);
    } else if (options.Baud > 0) {
        if (auto *baud = workspace.ActiveModule()->Control<QComboBox>("cbb_Baud"))
            ShowText(baud, QString::number(options.Baud));
    }
    if (options.Connect) {
        // Every module is connected, including the remembered ones when no port was given.
        for (int i = 0; i < workspace.ModuleCount(); ++i)
            if (auto *connect = workspace.Module(i)->Control<QAbstractButton>("btn_Connect"))
                QTimer::singleShot(0, connect, [connect] { connect->click(); });
    }
    // The queued lambdas capture this reference, while the workspace is the timer's context. Files
    // therefore go to the module that is active at this point, and there is no "cannot play"
    // branch.
    TForm_Main &form = workspace.ActiveModule()->Form();
    if (!options.PlayFile.isEmpty()) {
        if (const QString why = NotAReadableFile(options.PlayFile); !why.isEmpty())
            problems << QStringLiteral("cannot play '%1': %2").arg(options.PlayFile, why);
        else
            QTimer::singleShot(0, &workspace, [&form, file = options.PlayFile] { form.PlayRecording(file); });
    }
    if (!options.OpenFile.isEmpty()) {
        if (const QString why = NotAReadableFile(options.OpenFile); !why.isEmpty())
            problems << QStringLiteral("cannot open '%1': %2").arg(options.OpenFile, why);
        else
            QTimer::singleShot(0, &workspace,
                               [&form, file = options.OpenFile] { form.ShowTemperatureFile(file); });
    }
    return problems;
}
