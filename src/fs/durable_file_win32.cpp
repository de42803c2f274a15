// The durable writes' system calls on Windows.
#include <io.h>

#include <QString>
#include <cerrno>
#include <cstdio>

#include "fs/file_steps.h"
#include "fs/native.h"
#include "fs/windows_files.h"

namespace fs::native {

int syncFile(std::FILE* f) {
    return filesteps::flush(_fileno(f)) == 0 ? 0 : errno;
}

int flushFolderNames(const QString& folder) {
    // Windows writes a folder's names through with the rename itself
    // (MOVEFILE_WRITE_THROUGH); a folder cannot be opened to flush it.
    (void)folder;
    return 0;
}

int removeEntry(const QString& path) {
    return winfiles::removeEntry(path);
}

int renameWithoutReplacing(const QString& from, const QString& to) {
    // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target
    // in the same step as the rename; with write-through the new name is on
    // the disk when it returns.
    return winfiles::moveNoReplace(from, to);
}

int renameReplacing(const QString& from, const QString& to) {
    // Written through, and waiting a moment for a reader that holds the old
    // file (a virus scanner, an indexer).
    return winfiles::replace(from, to);
}

bool heldOpenByAnother(int err) {
    return err == EBUSY;
}

QString entryName(const std::filesystem::path& name) {
    return QString::fromStdWString(name.wstring());
}

long long readSome(std::FILE* f, char* into, std::size_t size) {
    const std::size_t n = std::fread(into, 1, size, f);
    return n < size && std::ferror(f) ? -1 : (long long)n;
}

}  // namespace fs::native

namespace filesteps {

FlushCall systemFlush() {
    return [](int descriptor) { return ::_commit(descriptor); };
}

}  // namespace filesteps
