// The handler names the window has always had, kept on the form: each forwards in
// one line to the panel that now owns the handler.

#include "ui/mainwindow/MainFrm.h"

// ---- Port and connection

// ---- Camera parameters and photos

// ---- Record and play

// ---- Picture area and live view
