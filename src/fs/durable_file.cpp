#include "fs/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "fs/file_steps.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/native.h"
#include "fs/plain_file.h"

namespace durable {
namespace {

using filesteps::Step;

using folders::nativePath;

QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Removes an entry without asking: used to take back a temporary file.
void discard(const QString& path) {
    std::error_code ec;
    std::filesystem::remove(nativePath(path), ec);
}

// Writes the bytes whole; 0 or the errno.
int writeBytes(std::FILE* f, const char* data, size_t size) {
    errno = 0;
    if (std::fwrite(data, 1, size, f) != size) return errno ? errno : EIO;
    return std::fflush(f) == 0 ? 0 : (errno ? errno : EIO);
}

// The folder's list of names to the disk; 0 or the errno.
int flushFolder(const QString& folder) {
    return filesteps::perform(Step::SyncFolder, folder,
                              [&] { return fs::native::flushFolderNames(folder); });
}

// Anything at all under that path, a dangling link included.
bool entryExists(const QString& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path), ec));
}

// The rename that never replaces an entry of the target name; 0 or the errno.
int renameWithoutReplacing(const QString& from, const QString& to) {
    return filesteps::perform(Step::Rename, to,
                              [&] { return fs::native::renameWithoutReplacing(from, to); });
}

// The replacing rename of a temporary file onto its target; 0 or the errno.
int renameReplacing(const QString& from, const QString& to) {
    return filesteps::perform(Step::Rename, to,
                              [&] { return fs::native::renameReplacing(from, to); });
}

// Writes a temporary file beside target through write(file) and flushes it to
// the disk (unless flush says Later); returns its name. On failure the temporary file is gone and
// fail(errno, created) throws, created telling whether the file was made.
template <typename Write, typename Fail>
QString writeTemporary(const QString& target, Write write, Fail fail, Flush flush = Flush::ToDisk) {
    const QString temp = folders::temporaryFor(target);
    std::FILE* f = nullptr;
    int err = filesteps::perform(Step::Create, temp, [&] {
        f = textfile::openNative(temp, "wb");
        return f ? 0 : errno;
    });
    if (err) fail(err, false);
    // Closed on every way out: Windows cannot remove a file that is still open,
    // so a run stopped half way must not keep its temporary file held.
    struct Closer {
        std::FILE*& f;
        ~Closer() {
            if (f) std::fclose(f);
        }
    } closer{f};
    err = write(f, temp);
    if (!err && flush == Flush::ToDisk)
        err = filesteps::perform(Step::Sync, temp, [&] { return fs::native::syncFile(f); });
    const int closed = std::fclose(std::exchange(f, nullptr));
    if (closed != 0 && !err) err = errno;
    if (err) {
        discard(temp);
        fail(err, true);
    }
    return temp;
}

}  // namespace

void writeAll(const QString& path, std::string_view content, Flush flush) {
    writePieces(
        path, [&](const PieceSink& put) { put(content); }, flush);
}

void writePieces(const QString& path, const std::function<void(const PieceSink&)>& produce,
                 Flush flush) {
    // Own temporary file rather than QSaveFile: on a full disk QSaveFile was seen
    // to put an empty file in place of the old one and report success.
    if (QFileInfo(path).isDir()) throw KemdraError(textfile::openProblem(path, EISDIR, true));
    // A failure of produce itself takes the temporary file away (once it is
    // closed); one at a step of the write stops there as a kill would.
    QString tempName;
    bool writing = false, produceFailed = false;
    struct Discard {
        const QString& name;
        const bool& failed;
        ~Discard() {
            if (failed) discard(name);
        }
    } discardOnFailure{tempName, produceFailed};
    const QString temp = writeTemporary(
        path,
        [&](std::FILE* f, const QString& name) {
            tempName = name;
            int err = 0;
            bool any = false;
            const PieceSink put = [&](std::string_view piece) {
                if (err || (piece.empty() && any)) return;
                any = true;
                writing = true;
                err = filesteps::perform(Step::Write, name,
                                         [&] { return writeBytes(f, piece.data(), piece.size()); });
                writing = false;
            };
            try {
                produce(put);
            } catch (...) {
                produceFailed = !writing;
                throw;
            }
            // An empty content is still one write, as a file of nothing is.
            if (!any) put({});
            return err;
        },
        [&](int err, bool created) -> void {
            if (created)
                throw KemdraError(
                    QStringLiteral("%1: cannot write the file (%2); the old file is left as it was")
                        .arg(displayPath(path), reason(err)));
            throw KemdraError(textfile::openProblem(path, err, true));
        },
        flush);
    if (const int err = renameReplacing(temp, path)) {
        discard(temp);
        if (fs::native::heldOpenByAnother(err))
            throw KemdraError(QStringLiteral("%1: cannot replace the file: another program has "
                                             "it open. Close it there and try again; the old "
                                             "file is left as it was.")
                                  .arg(displayPath(path)));
        if (QFileInfo(path).isDir()) throw KemdraError(textfile::openProblem(path, EISDIR, true));
        throw KemdraError(
            QStringLiteral("%1: cannot replace the file (%2)").arg(displayPath(path), reason(err)));
    }
    if (flush == Flush::ToDisk) syncFolder(QFileInfo(path).absolutePath());
}

void copyNoReplace(const QString& from, const QString& to) {
    // The source is opened first and checked once open: a pipe in its place
    // would otherwise hold the copy (and the work root lock) for ever.
    textfile::PlainFile source(from);
    if (!source.isOpen()) {
        if (source.error() == ENOENT || source.error() == ENOTDIR)
            throw KemdraError(
                QStringLiteral("Cannot copy %1: the file does not exist").arg(displayPath(from)));
        throw KemdraError(QStringLiteral("Cannot copy %1 to %2: %3")
                              .arg(displayPath(from), displayPath(to), source.problem()));
    }
    if (entryExists(to))
        throw KemdraError(
            QStringLiteral("Cannot copy %1 to %2: a file of that name is already there")
                .arg(displayPath(from), displayPath(to)));
    auto fail = [&](int err, bool = false) -> void {
        throw KemdraError(QStringLiteral("Cannot copy %1 to %2 (%3)")
                              .arg(displayPath(from), displayPath(to), reason(err)));
    };
    std::FILE* in = source.stream();
    const QString temp = writeTemporary(
        to,
        [&](std::FILE* out, const QString& name) {
            char buf[1 << 16];
            size_t got = 0;
            int err = 0;
            while (err == 0 && (got = std::fread(buf, 1, sizeof buf, in)) > 0)
                err = filesteps::perform(Step::Write, name,
                                         [&] { return writeBytes(out, buf, got); });
            if (!err && std::ferror(in)) err = errno ? errno : EIO;
            return err;
        },
        fail);
    if (const int err = renameWithoutReplacing(temp, to)) {
        discard(temp);
        fail(err);
    }
    if (const int err = flushFolder(QFileInfo(to).absolutePath()))
        throw KemdraError(QStringLiteral("%1 was copied to %2, but the folder could not be "
                                         "flushed to the disk (%3)")
                              .arg(displayPath(from), displayPath(to), reason(err)));
}

void renameNoReplace(const QString& from, const QString& to) {
    if (const int err = renameWithoutReplacing(from, to))
        throw KemdraError(QStringLiteral("Cannot rename %1 to %2 (%3)")
                              .arg(displayPath(from), displayPath(to), reason(err)));
    syncFolder(QFileInfo(to).absolutePath());
}

void renameFolder(const QString& from, const QString& to) {
    if (const int err = renameWithoutReplacing(from, to))
        throw KemdraError(QStringLiteral("Cannot rename the folder %1 to %2 (%3)")
                              .arg(displayPath(from), displayPath(to), reason(err)));
    const QString fromParent = QFileInfo(from).absolutePath(),
                  toParent = QFileInfo(to).absolutePath();
    syncFolder(toParent);
    if (QDir::cleanPath(fromParent) != QDir::cleanPath(toParent)) syncFolder(fromParent);
}

void removeFolder(const QString& path) {
    const folders::EntryStatus st = folders::entryStatus(path);
    if (!st.exists) return;
    const QFileInfo info(path);
    if (st.link || !info.isDir()) {
        folders::removeEntries(info.absolutePath(), {info.fileName()});
        return;
    }
    // Listed by the system's own iterator: a pipe, a socket and a dangling
    // link are entries to remove as much as a file is. The names are taken
    // first, so that nothing is removed while the folder is being read.
    QStringList names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(nativePath(path), ec), end; !ec && it != end;
         it.increment(ec))
        names << fs::native::entryName(it->path().filename());
    if (ec)
        throw KemdraError(QStringLiteral("The folder %1 cannot be listed (%2)")
                              .arg(displayPath(path), QString::fromStdString(ec.message())));
    QStringList files;
    for (const QString& name : names) {
        const QString inside = QDir(path).filePath(name);
        if (!folders::entryStatus(inside).link && QFileInfo(inside).isDir())
            removeFolder(inside);
        else
            files << name;
    }
    folders::removeEntries(path, files);
    const int err =
        filesteps::perform(Step::Remove, path, [&] { return fs::native::removeEntry(path); });
    if (err)
        throw KemdraError(
            QStringLiteral("Cannot delete the folder %1 (%2)").arg(displayPath(path), reason(err)));
    syncFolder(info.absolutePath());
}

void removeFile(const QString& path, Flush flush) {
    const QFileInfo info(path);
    if (!entryExists(path)) return;
    if (info.isDir() && !info.isSymLink())
        throw KemdraError(
            QStringLiteral("%1 is a folder, where a file was expected").arg(displayPath(path)));
    if (flush == Flush::ToDisk) {
        folders::removeEntries(info.absolutePath(), {info.fileName()});
        return;
    }
    // Removes a link itself, never what it points to.
    if (const int err =
            filesteps::perform(Step::Remove, path, [&] { return fs::native::removeEntry(path); }))
        throw KemdraError(
            QStringLiteral("Cannot delete %1 (%2)").arg(displayPath(path), reason(err)));
}

void flushFiles(const std::vector<QString>& files) {
    // The disk takes the flushes of many files together in about the time of
    // a few, so they are asked for from several threads at once.
    std::vector<int> errs(files.size(), 0);
    std::vector<std::exception_ptr> thrown(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();) {
            try {
                errs[i] = filesteps::perform(Step::Sync, files[i], [&] {
                    std::FILE* f = textfile::openNative(files[i], "r+b");
                    if (!f) return errno;
                    int err = fs::native::syncFile(f);
                    if (std::fclose(f) != 0 && !err) err = errno;
                    return err;
                });
            } catch (...) {
                thrown[i] = std::current_exception();
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(files.size(), 8);
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    std::set<QString> folders;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (thrown[i]) std::rethrow_exception(thrown[i]);
        if (errs[i])
            throw KemdraError(QStringLiteral("Cannot flush %1 to the disk (%2)")
                                  .arg(displayPath(files[i]), reason(errs[i])));
        folders.insert(QFileInfo(files[i]).absolutePath());
    }
    for (const QString& folder : folders) syncFolder(folder);
}

void syncFolder(const QString& folder) {
    if (const int err = flushFolder(folder))
        throw KemdraError(QStringLiteral("Cannot flush the folder %1 to the disk (%2)")
                              .arg(displayPath(folder), reason(err)));
}

}  // namespace durable
