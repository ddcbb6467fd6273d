#pragma once
// Opening a TIFF file with libtiff so that its messages come back to the caller
// instead of going to standard error: the first error is kept in *message, warnings
// are dropped.

#include <string>

#include <tiffio.h>

// TIFFOpen with the messages kept; nullptr when the file cannot be opened (see
// *message). `message` must outlive the returned handle.
TIFF *OpenTiffKeepingMessages(const std::string &path, const char *mode, std::string *message);
