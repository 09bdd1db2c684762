// Replacing a file that another program or the user reads by a complete one.
//
// Each replacement makes a folder of its own beside the target,
// "<target>.partial-XXXXXX" (mkdtemp: a name no other run uses, created
// exclusively, never through a link, open to the owner alone), and the new
// content is made in it as newFile() by whoever writes it (this program or
// the archiver). commit() gives that file the permission bits of the file it
// replaces (never more open than `mostOpen`: a secret's copy stays the
// owner's alone, whatever mode the file had), or for a target that does not
// exist yet `newFileMode` narrowed by the bits the file was created with (the
// umask), syncs it, renames it over the target and removes the folder. So a run renames only what it wrote:
// two runs at once leave the target whole, as one of them wrote it, and a
// link planted at any name beside the target is never followed. Whatever
// fails on the way, the target stays as it was (or absent) and the folder
// goes; a run that is killed may leave its folder, which no other run uses.
//
//     FileReplacement next(target);
//     if (!next.begin(reason)) fail(reason);
//     write(next.newFile());
//     if (!next.commit(reason)) fail(reason);
//
// Reasons are the system's texts ("No space left on device").
#pragma once

#include <sys/types.h>

#include <string>

class FileReplacement {
public:
    explicit FileReplacement(std::string target, mode_t newFileMode = 0666, mode_t mostOpen = 0777);
    ~FileReplacement();  // removes the folder and what it holds unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the folder. False with `reason` set when it cannot be made.
    bool begin(std::string& reason);
    // Where the new content goes: "<folder>/<target's name>.partial" (an
    // extension of its own, so that the archiver adds none).
    const std::string& newFile() const { return newFile_; }
    // False with `reason` set when newFile() is missing or cannot be synced
    // or renamed; the folder is removed either way.
    bool commit(std::string& reason);

private:
    void removeFolder();

    std::string target_;
    mode_t newFileMode_;
    mode_t mostOpen_;
    std::string folder_;
    std::string newFile_;
};
