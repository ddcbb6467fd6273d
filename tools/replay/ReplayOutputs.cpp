/*
 * Gathers every output that was given into one list, files and folders alike, each folder noting
 * the extension of the frame files it gets, and then checks that list in order. First each output
 * is compared with the recording (or, when reading standard input, with the file on standard
 * input) and each file output with standard output's file, then the recording with standard
 * output, and last every pair of outputs. The first conflict found is returned as a message; an
 * empty string means none was found.
 */
#include "replay/ReplayOutputs.h"

#include "export/SameFile.h"

#include <cctype>
#include <vector>

#include <unistd.h>

namespace {

// One file (an export) or a folder of frame_NNNNN.EXT files.
struct TOutput {
    std::string Option;  // "--csv"
    std::string Path;
    const char *Extension = nullptr;  // folders only
    bool Folder() const { return Extension != nullptr; }
    std::string Shown() const { return Option + " " + Path; }
};

// "frame_00042.txt" for the extension "txt" (frame numbers of five digits or more).
bool IsFrameFileName(const std::string &name, const std::string &extension) {
    const std::string head = "frame_", tail = "." + extension;
    // For "txt", names shorter than 6 + 5 + 4 = 15 characters are refused, so "frame_42.txt" fails
    // while "frame_00042.txt" passes.
    if (name.size() < head.size() + 5 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // The cast to unsigned char keeps isdigit defined for bytes above 127.
    for (size_t i = head.size(); i < name.size() - tail.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The file `path` is the folder itself or one of the files written into it.
bool HitsFolder(const std::string &path, const TOutput &folder) {
    // Other files in the folder are never written, so only names of the frame-file pattern count
    // as hits.
    return SameFile(path, folder.Path) ||
           (LiesInFolder(path, folder.Path) && IsFrameFileName(FileNameOf(path), folder.Extension));
}

bool Clash(const TOutput &a, const TOutput &b) {
    if (!a.Folder() && !b.Folder())
        return SameFile(a.Path, b.Path);
    // Two folders clash only when they share the extension: --temps and --ppm may share a folder,
    // but --temps and --picture-temps, both "txt", may not.
    if (a.Folder() && b.Folder())
        return std::string(a.Extension) == b.Extension && SameFile(a.Path, b.Path);
    // Whichever order the pair comes in, the file side is checked against the folder side.
    return a.Folder() ? HitsFolder(b.Path, a) : HitsFolder(a.Path, b);
}

}  // namespace

std::string OutputClash(const TReplayOptions &o) {
    std::vector<TOutput> outputs;
    const auto file = [&](const char *option, const std::string &path) {
        if (!path.empty())
            outputs.push_back({option, path, nullptr});
    };
    const auto folder = [&](const char *option, const std::string &path, const char *extension) {
        if (!path.empty())
            outputs.push_back({option, path, extension});
    };
    file("--tiff", o.tiffFile);
    file("--netcdf", o.netcdfFile);
    file("--csv", o.csvFile);
    file("--video", o.videoFile);
    folder("--temps", o.tempsDir, "txt");
    folder("--picture-temps", o.pictureTempsDir, "txt");
    folder("--ppm", o.ppmDir, "ppm");
    folder("--jpeg", o.jpegDir, "jpg");

    const bool fromStdin = o.input == "-";
    for (const TOutput &out : outputs) {
        // From standard input only file outputs are compared with descriptor 0; folders are not
        // checked against it.
        const bool isInput = fromStdin      ? !out.Folder() && SameFileAsDescriptor(out.Path, STDIN_FILENO)
                             : out.Folder() ? HitsFolder(o.input, out)
                                            : SameFile(out.Path, o.input);
        if (isInput)
            return out.Shown() + ": that is the recording being read (" +
                   (fromStdin ? std::string("standard input") : o.input) + "); it would be overwritten";
        // For example, a shell redirection into the same file as --csv.
        if (!out.Folder() && SameFileAsDescriptor(out.Path, STDOUT_FILENO))
            return out.Shown() + ": standard output goes to that file too";
    }
    if (!fromStdin && SameFileAsDescriptor(o.input, STDOUT_FILENO))
        return "standard output goes to the recording being read (" + o.input + "); it would be overwritten";
    // Each pair is checked once, so a message names the option listed earlier first.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (Clash(outputs[i], outputs[j]))
                return outputs[i].Shown() + " and " + outputs[j].Shown() + " would write the same file";
    return {};
}
