#pragma once

// The media index: which attachments exist, who owns each, since when it has had no owner, and
// which attachment holds a given content checksum. The local media store holds it in memory and
// writes each change through one of three backends: a JSON document file, the library's object
// store (one row per attachment), or nothing.

#include "Foundation/Error.h"
#include "Media/MediaIndexDocument.h"
#include "ObjectStore/ModelContext.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tavrel {

// Where the index lives. load answers nothing when an index exists but cannot be read (a missing
// one is the empty index). save gets the index after a change and the keys the change touched
// (records added, changed or removed; a key absent from `current` was removed); it may throw, and
// then what it stores is as before the call.
class MediaIndexBackend {
public:
    virtual ~MediaIndexBackend() = default;
    [[nodiscard]] virtual std::optional<MediaIndexFile> load() = 0;
    virtual void save(const MediaIndexFile &current, const QSet<QString> &changedKeys) = 0;
};

// The whole document, rewritten atomically at every save (whatever the change touched).
class JSONFileIndex final : public MediaIndexBackend {
public:
    explicit JSONFileIndex(QString path) : m_path(std::move(path)) {}
    std::optional<MediaIndexFile> load() override;
    void save(const MediaIndexFile &current, const QSet<QString> &changedKeys) override;

private:
    QString m_path;
};

// One media record row per attachment, shared by every data scope; only the touched rows are
// written. The context belongs to this backend alone. The checksum index is rebuilt at load:
// among rows with one checksum the smallest identifier wins.
class StoredIndex final : public MediaIndexBackend {
public:
    explicit StoredIndex(store::ModelContext context) : m_context(std::move(context)) {}
    std::optional<MediaIndexFile> load() override;
    void save(const MediaIndexFile &current, const QSet<QString> &changedKeys) override;

private:
    store::ModelContext m_context;
};

class InMemoryIndex final : public MediaIndexBackend {
public:
    std::optional<MediaIndexFile> load() override { return MediaIndexFile{}; }
    void save(const MediaIndexFile &, const QSet<QString> &) override {}
};

// A failed index write.
class MediaIndexWriteError : public Error {
public:
    explicit MediaIndexWriteError(QString path);
};

} // namespace tavrel
