// The video while it is written: a file of its own beside the destination, which takes the
// destination's name only once it is whole. Whatever stops the writing (an error, a full
// disk, a second Ctrl+C, a crash), the destination is never a broken file; a leftover
// "NAME.XXXXXX.part" marks a run that was killed outright.
#pragma once

#include <QString>
#include <optional>

namespace orbo::tool {

class PartialFile {
public:
    // Creates the partial file in the destination's folder. None, with the reason, when the
    // folder cannot be written or the destination is a folder.
    static std::optional<PartialFile> create(const QString& destination, QString* error);

    const QString& path() const { return path_; }
    const QString& destination() const { return destination_; }

    // Renames the file onto the destination, with the permissions a new file would get.
    QString commit();
    // Removes the partial file.
    void discard();

private:
    QString destination_;
    QString path_;
    unsigned mode_ = 0644;
};

} // namespace orbo::tool
