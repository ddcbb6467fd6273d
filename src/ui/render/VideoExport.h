#pragma once
// The video export: each frame composed as the window shows it (TFrameComposer) and
// encoded at its recorded time divided by the speed (1, 2, 4 or 8), the first frame
// at 0.

#include "export/ExportFrame.h"
#include "export/VideoEncoder.h"
#include "ui/render/FrameComposer.h"

#include <memory>
#include <string>

// The writer for `path` (.mp4 or .gif), or nullptr with a message.
std::unique_ptr<TExportWriter> OpenVideoExport(const std::string &path, const TComposeOptions &options,
                                               int speed, std::string *error);
