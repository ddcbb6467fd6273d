/*
 * Opens a TIFF with handlers attached to that handle alone. Only the first error is kept, in the
 * caller's string, warnings are dropped, and any single allocation is capped.
 */
#include "pipeline/TiffOpen.h"

#include <cstdarg>
#include <cstdio>

namespace {

int KeepTiffError(TIFF *, void *user, const char *module, const char *format, va_list args) {
    auto *message = static_cast<std::string *>(user);
    // Later errors are ignored, so the text names the first failure; vsnprintf cuts it at 511
    // characters.
    if (message->empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, format, args);
        *message = module && *module ? std::string(module) + ": " + buf : std::string(buf);
    }
    return 1;
}

int IgnoreTiffWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

}  // namespace

TIFF *OpenTiffKeepingMessages(const std::string &path, const char *mode, std::string *message) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
    // 256 << 20 is 268435456 bytes, 256 MiB.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 256 << 20);
    TIFF *tif = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
}
