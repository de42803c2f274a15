#include "fs/folder_ops.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "fs/durable_file.h"
#include "fs/file_steps.h"
#include "fs/kemdra_error.h"
#include "fs/native.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace folders {
namespace {

using filesteps::Step;

QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Throws when the folder exists but cannot be listed: without this check an
// unreadable folder would look empty, and its files would silently not count.
void requireListable(const QString& path) {
    // An observer's errno skips the real attempt and ends in the same exception as a real refusal.
    const int injected = filesteps::before(Step::List, path);
    std::error_code ec;
    if (!injected) {
        // Constructing the iterator already opens the folder, so a refusal shows here without
        // reading the entries.
        std::filesystem::directory_iterator it(nativePath(path), ec);
        if (!ec || ec == std::errc::no_such_file_or_directory) return;
        if (ec == std::errc::not_a_directory)
            throw KemdraError(
                QStringLiteral("%1 is a file, where a folder was expected").arg(displayPath(path)));
    }
    const QString why = injected ? reason(injected) : QString::fromStdString(ec.message());
    throw KemdraError(QStringLiteral("The folder %1 cannot be listed (%2): check its permissions")
                          .arg(displayPath(path), why));
}

QStringList listNames(const QString& path, const QString& pattern, bool withTemporaries) {
    requireListable(path);
    // Iterated and sorted here rather than by QDir::entryList, which builds and
    // sorts a file-information object per entry: a project of 40,000 position
    // files lists in a quarter of the time. The order is QDir::Name's own, a
    // plain comparison of the names.
    QStringList names;
    // With the System flag, links that lead nowhere are listed too; subfolders are neither listed
    // nor entered.
    QDirIterator it(path, QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        QString name = it.fileName();
        if (withTemporaries || !isTemporary(name)) names.append(std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return names;
}

}  // namespace

void create(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return;
    if (info.exists())
        throw KemdraError(
            QStringLiteral("%1 is a file, where a folder was expected").arg(displayPath(path)));
    // The folders that are missing, outermost first.
    QStringList missing;
    // This must run before mkpath(), after which nothing would be missing. For /w/a/b with only /w
    // present it collects /w/a and /w/a/b, so /w is flushed first and then /w/a. A link that leads
    // nowhere ends the walk, since its name is already taken.
    for (QString walk = QDir::cleanPath(info.absoluteFilePath());
         !QFileInfo(walk).exists() && !QFileInfo(walk).isSymLink();) {
        missing.prepend(walk);
        const QString parent = QFileInfo(walk).absolutePath();
        // The topmost folder is its own parent; without this check the walk would not end there.
        if (parent == walk) break;
        walk = parent;
    }
    if (!QDir().mkpath(path))
        throw KemdraError(QStringLiteral("Cannot create the folder %1").arg(displayPath(path)));
    // A new folder's name lives in the folder above it: flushed there, a power
    // cut cannot take the folder away from under the files flushed into it.
    for (const QString& folder : missing) durable::syncFolder(QFileInfo(folder).absolutePath());
}

QStringList files(const QString& path, const QString& pattern) {
    return listNames(path, pattern, false);
}

int countFiles(const QString& path) {
    requireListable(path);
#ifndef _WIN32
    // A survey folder of tens of thousands of position files is counted from
    // the folder's own list: each entry's kind is there, and only a link is
    // looked through (to a folder it is none of the files, as the toolkit's
    // own listing has it; a dangling one is). The toolkit's listing asked
    // about every entry: 8 ms of a 10,000-position Generate.
    if (DIR* const dir = ::opendir(QFile::encodeName(path).constData())) {
        int n = 0;
        while (const dirent* e = ::readdir(dir)) {
            const char* const name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (e->d_type == DT_DIR) continue;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
            }
            // Only a name that may be a temporary's is looked at as one.
            const std::size_t length = std::strlen(name);
            const bool maybeTemporary =
                std::strncmp(name, "qt_temp.", 8) == 0 ||
                (length > 4 && std::strcmp(name + length - 4, ".tmp") == 0);
            if (!maybeTemporary || !isTemporary(QFile::decodeName(name))) ++n;
        }
        ::closedir(dir);
        return n;
    }
#endif
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System);
    int n = 0;
    while (it.hasNext()) {
        it.next();
        if (!isTemporary(it.fileName())) ++n;
    }
    return n;
}

QStringList subfolders(const QString& path) {
    requireListable(path);
    QDir dir(path);
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

namespace {

// A folder that is itself a link is never emptied: what it leads to lies
// outside the work root.
void refuseLinkedFolder(const QString& path) {
    if (isLink(path))
        throw KemdraError(
            QStringLiteral("%1 is a symbolic link to %2. Kemdra empties only folders of its "
                           "own and leaves this one alone: replace the link by a folder.")
                .arg(displayPath(path), displayPath(linkTarget(path))));
}

}  // namespace

void deleteFiles(const QString& path, const QString& pattern, durable::Flush flush) {
    refuseLinkedFolder(path);
    removeEntries(path, listNames(path, pattern, true), flush);
}

struct EmptyingAside::Deleting {
    QStringList names;
    std::thread thread;
};

EmptyingAside::EmptyingAside(const QString& path, const QString& pattern) {
    refuseLinkedFolder(path);
    const QDir dir(path);
    auto deleting = std::make_unique<Deleting>();
    const auto deleteAside = [&] {
        for (const QString& name : deleting->names) fs::native::removeEntry(name);
    };
    try {
        for (const QString& name : listNames(path, pattern, true)) {
            const QString from = dir.filePath(name);
            const QString aside = temporaryFor(from);
            if (filesteps::perform(Step::Rename, from, [&] {
                    return fs::native::renameWithoutReplacing(from, aside);
                }) == 0)
                deleting->names.append(aside);
            else
                removeEntries(path, {name}, durable::Flush::Later);
        }
    } catch (const KemdraError&) {
        // What was set aside before the failure goes before it is told.
        deleteAside();
        throw;
    }
    if (deleting->names.isEmpty()) return;
    Deleting* const d = deleting.get();
    // Nothing waits for these: one that fails leaves a temporary file behind.
    d->thread = std::thread([d] {
        for (const QString& name : d->names) fs::native::removeEntry(name);
    });
    deleting_ = std::move(deleting);
}

EmptyingAside::~EmptyingAside() {
    if (deleting_ && deleting_->thread.joinable()) deleting_->thread.join();
}

void removeEntries(const QString& folder, const QStringList& names, durable::Flush flush) {
    if (names.isEmpty()) return;
    const QDir dir(folder);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // Removes a link itself, never what it points to.
        const int err =
            filesteps::perform(Step::Remove, path, [&] { return fs::native::removeEntry(path); });
        if (err)
            throw KemdraError(
                QStringLiteral("Cannot delete %1 (%2)").arg(displayPath(path), reason(err)));
    }
    if (flush == durable::Flush::ToDisk) durable::syncFolder(folder);
}

// The process number keeps two running programs apart, the atomic counter two calls or threads
// within one. In process 812 the third call for a.png gives a.png.812-2.tmp, in the target's own
// folder, so the final rename stays on one disk.
QString temporaryFor(const QString& target) {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("%1.%2-%3.tmp")
        .arg(target)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetch_add(1));
}

std::optional<TemporaryEnding> temporaryEnding(const QString& name) {
    static const QLatin1String tmp(".tmp");
    if (!name.endsWith(tmp)) return std::nullopt;
    // Back over "<n>", then "-", then "<pid>", then ".".
    qsizetype i = name.size() - tmp.size();
    const auto digitsBefore = [&](qsizetype end) {
        qsizetype b = end;
        while (b > 0 && name[b - 1] >= u'0' && name[b - 1] <= u'9') --b;
        return b;
    };
    const qsizetype counter = digitsBefore(i);
    if (counter == i || counter == 0 || name[counter - 1] != u'-') return std::nullopt;
    i = counter - 1;
    const qsizetype pid = digitsBefore(i);
    if (pid == i || pid == 0 || name[pid - 1] != u'.') return std::nullopt;
    bool ok = false;
    const std::int64_t id = name.mid(pid, i - pid).toLongLong(&ok);
    return TemporaryEnding{ok ? id : 0, pid - 1};
}

bool isTemporary(const QString& name) {
    return name.startsWith(QLatin1String("qt_temp.")) || temporaryEnding(name).has_value();
}

int removeTemporaries(const QString& folder) {
    return removeTemporaries(folder, [](const QString&) { return true; });
}

// The caller's test sees only names that already look temporary, and can spare some of them. A
// missing folder or a link to one gives 0 and is left alone.
int removeTemporaries(const QString& folder, const std::function<bool(const QString&)>& ours) {
    if (!QFileInfo(folder).isDir() || isLink(folder)) return 0;
    QStringList left;
    for (const QString& name : listNames(folder, QStringLiteral("*"), true))
        if (isTemporary(name) && ours(name)) left << name;
    removeEntries(folder, left);
    return int(left.size());
}

// Checks each step below the root, but not the root itself: for root /w and path /w/a/b it looks
// at /w/a, then /w/a/b. Parts that do not exist yet pass, so it can run before a folder is
// created.
void refuseLinks(const QString& root, const QString& path) {
    const QString base = QDir::cleanPath(root);
    const QString relative = QDir(base).relativeFilePath(QDir::cleanPath(path));
    if (relative.startsWith(QLatin1String(".."))) return;
    QString walk = base;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The path is the root itself, so there is nothing below it to check.
        if (part == QLatin1String(".")) continue;
        walk += QLatin1Char('/') + part;
        if (isLink(walk))
            throw KemdraError(
                QStringLiteral("%1 is a symbolic link to %2. Kemdra works only in folders of "
                               "its own below the work root and leaves this one alone: "
                               "replace the link by a folder.")
                    .arg(displayPath(walk), displayPath(linkTarget(walk))));
    }
}

}  // namespace folders
