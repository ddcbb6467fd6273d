// The handler names the window has always had, kept on the form: each forwards in
// one line to the panel that now owns the handler.

#include "ui/device/CameraParsPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/mainwindow/MainFrm.h"

// ---- Port and connection

QString TForm_Main::GetConnectPortCaption() const {
    return fPort->GetConnectPortCaption();
}

QString TForm_Main::GetDisConnectPortCaption() const {
    return fPort->GetDisConnectPortCaption();
}

void TForm_Main::DisconnectForFile() {
    fPort->CloseLinks();
}

// ---- Camera parameters and photos

void TForm_Main::UpdateSysParsShow(const TUINT16s &pars) {
    fCameraPars->UpdateSysParsShow(pars);
}

// ---- Record and play

// ---- Picture area and live view
